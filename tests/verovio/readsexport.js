// Reads scores and the host's export of each (after its spacing of measure 1) with verovio, a
// reader with an engraver of its own, and fails unless it finds the same notes, grace notes,
// rests and measures in both.
//
//   node readsexport.js FXHOST NODE_MODULES SCORE...
'use strict';

const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const [fxhost, modules, ...scores] = process.argv.slice(2);

const verovio = require('./verovio')(modules);

// What verovio makes of a file, counted in the MEI it reads it into.
function reading(toolkit, file) {
  if (!toolkit.loadData(fs.readFileSync(file, 'utf8'))) throw new Error(`verovio cannot read ${file}`);
  const mei = toolkit.getMEI();
  const count = (pattern) => (mei.match(pattern) || []).length;
  return {
    notes: count(/<note\b/g),
    grace: count(/<note\b[^>]*\bgrace=/g),
    rests: count(/<(?:rest|mRest)\b/g),
    measures: count(/<measure\b/g),
  };
}

verovio.module.onRuntimeInitialized = () => {
  const toolkit = new verovio.toolkit();
  let failed = false;
  let grace = 0;
  for (const score of scores) {
    const name = path.basename(score);
    const exported = path.join(os.tmpdir(), `readsexport_${process.pid}_${name}`);
    execFileSync(fxhost, ['space', '--score', score, '--select', '1-1', '--out', exported],
                 { stdio: ['ignore', 'ignore', 'inherit'] });
    const source = reading(toolkit, score);
    const written = reading(toolkit, exported);
    fs.unlinkSync(exported);
    console.log(`${name}: source ${JSON.stringify(source)}, export ${JSON.stringify(written)}`);
    for (const what of Object.keys(source))
      if (source[what] !== written[what]) {
        console.error(`${name}: verovio reads ${written[what]} ${what} in the export, ${source[what]} in the source`);
        failed = true;
      }
    grace += source.grace;
  }
  if (grace === 0) {
    console.error('none of the scores has grace notes for verovio to read');
    failed = true;
  }
  process.exit(failed ? 1 : 0);
};
