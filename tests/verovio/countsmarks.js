// Counts, for each measure of each score, the marks verovio engraves from it and the marks the
// score itself starts, one line per measure and kind that has any:
//
//   SCORE MEASURE KIND VEROVIO SCORE
//
// measures numbered from 1 in the order the score gives them, kinds named by the classes the
// host's pictures give the same marks.
//
//   node countsmarks.js NODE_MODULES SCORE...
'use strict';

const fs = require('fs');
const path = require('path');

const [modules, ...scores] = process.argv.slice(2);

const verovio = require('./verovio')(modules);

// Each kind: the elements of verovio's MEI that are such a mark, and what in MusicXML starts one.
const kinds = {
  slur: { mei: /<slur\b/g, score: /<slur\b[^>]*type="start"/g },
  tie: { mei: /<tie\b/g, score: /<tied\b[^>]*type="start"/g },
  hairpin: { mei: /<hairpin\b/g, score: /<wedge\b[^>]*type="(?:crescendo|diminuendo)"/g },
  // An ending starts at a measure's left barline, over every part at once.
  ending: { mei: /<ending\b/g, score: /<barline\b(?![^>]*location="right")[^>]*>(?:(?!<\/barline>)[^])*?<ending\b[^>]*type="start"/g,
            once: true },
  fermata: { mei: /<fermata\b/g, score: /<fermata\b/g },
  ornament: { mei: /<(?:trill|turn|mordent)\b/g,
              score: /<(?:trill-mark|turn|inverted-turn|delayed-turn|delayed-inverted-turn|mordent|inverted-mordent|shake)\b/g },
  dynamics: { mei: /<dynam\b/g, score: /<dynamics\b/g },
  expression: { mei: /<dir\b/g, score: /<direction-type>\s*<words\b/g },
  harmony: { mei: /<harm\b/g, score: /<harmony\b(?![^>]*print-object="no")/g },
  metronome: { mei: /<tempo\b/g, score: /<metronome\b/g },
  pedal: { mei: /<pedal\b/g, score: /<pedal\b[^>]*type="(?:start|stop|change)"/g },
  'octave-shift': { mei: /<octave\b/g, score: /<octave-shift\b[^>]*type="(?:up|down)"/g },
};

const count = (text, pattern) => (text.match(pattern) || []).length;

// The MEI's measures in order; an ending counts in the first measure it holds.
function meiMeasures(mei) {
  const measures = [];
  const pieces = mei.split(/(?=<measure\b)|(?=<ending\b)/);
  let ending = 0;
  for (const piece of pieces) {
    if (piece.startsWith('<ending')) {
      ending += 1;
      continue;
    }
    if (!piece.startsWith('<measure')) continue;
    const body = piece.replace(/<ending\b[^>]*>/g, '');
    const counts = {};
    for (const [kind, { mei: pattern }] of Object.entries(kinds)) counts[kind] = count(body, pattern);
    counts.ending = ending;
    ending = 0;
    measures.push(counts);
  }
  return measures;
}

// The score's measures in order, every part's measure of one number together.
function scoreMeasures(text) {
  const measures = [];
  for (const part of text.split(/<part\b(?![-\w])/).slice(1)) {
    part.split(/<measure\b/).slice(1).forEach((body, index) => {
      measures[index] = measures[index] || {};
      for (const [kind, { score: pattern, once }] of Object.entries(kinds)) {
        const here = count(body, pattern), before = measures[index][kind] || 0;
        measures[index][kind] = once ? Math.max(before, here) : before + here;
      }
    });
  }
  return measures;
}

verovio.module.onRuntimeInitialized = () => {
  const toolkit = new verovio.toolkit();
  for (const score of scores) {
    const text = fs.readFileSync(score, 'utf8');
    if (!toolkit.loadData(text)) {
      console.error(`verovio cannot read ${score}`);
      process.exit(1);
    }
    const engraved = meiMeasures(toolkit.getMEI());
    const started = scoreMeasures(text);
    const name = path.basename(score);
    for (let m = 0; m < Math.max(engraved.length, started.length); ++m)
      for (const kind of Object.keys(kinds)) {
        const v = (engraved[m] || {})[kind] || 0, s = (started[m] || {})[kind] || 0;
        if (v || s) console.log(`${name} ${m + 1} ${kind} ${v} ${s}`);
      }
  }
  process.exit(0);
};
