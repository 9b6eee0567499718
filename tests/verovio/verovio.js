// verovio from the node_modules folder the verovio_setup test installs it into; where it is
// missing, says so and ends the process.
'use strict';

const path = require('path');

module.exports = function loadVerovio(modules) {
  try {
    return require(path.join(modules, 'verovio'));
  } catch (error) {
    console.error(`verovio is not installed in ${modules} (the verovio_setup test installs it with npm): ` +
                  error.message);
    process.exit(1);
  }
};
