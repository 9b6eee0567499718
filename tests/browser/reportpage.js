// The page of `fxhost validate --scores` in a real browser: it loads from its file with no
// console error, has one row per case of the JUnit report beside it, filters, and switching
// states shows the other picture. Takes the screenshot the README shows.
//   node reportpage.js NODE_MODULES CHROMIUM REPORT_DIR SCREENSHOT.png
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const assert = require("assert");

const [modules, chromium, report, screenshot] = process.argv.slice(2);
const puppeteer = require(path.resolve(modules, "puppeteer-core"));

async function visibleRows(page) {
  return page.$$eval("tr.case", rows => rows.filter(r => !r.hidden).map(r => r.textContent));
}

// The picture shown once it has loaded: its file's name and its drawn width.
async function picture(page) {
  await page.waitForFunction(() => {
    const img = document.getElementById("picture");
    return img.complete && img.naturalWidth > 0;
  });
  return page.$eval("#picture", img => ({ file: img.src.split("/").pop(), width: img.naturalWidth }));
}

(async () => {
  const junit = fs.readFileSync(path.join(report, "junit.xml"), "utf8");
  const cases = (junit.match(/<testcase /g) || []).length;
  assert.ok(cases > 0, "the JUnit report holds no case");

  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "reportpage-"));
  const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
                                           defaultViewport: { width: 1400, height: 900 } });
  const problems = [];
  try {
    const page = await browser.newPage();
    page.on("console", message => { if (message.type() === "error") problems.push("console: " + message.text()); });
    page.on("pageerror", error => problems.push("page error: " + error.message));
    page.on("requestfailed", request => problems.push("request failed: " + request.url()));
    await page.goto("file://" + path.resolve(report, "index.html"), { waitUntil: "load" });

    // One row per case, and the summary counts them.
    assert.strictEqual((await visibleRows(page)).length, cases, "rows");
    const summary = await page.$eval("#count-cases", e => e.textContent);
    assert.strictEqual(summary, cases + (cases === 1 ? " case" : " cases"));

    // The filter keeps the rows that name what is typed, and the verdict filter those of a verdict.
    await page.type("#filter", "study");
    const study = await visibleRows(page);
    assert.ok(study.length > 0 && study.length < cases, "filtered rows: " + study.length);
    assert.ok(study.every(text => text.includes("study")), "a row without the filter's word");
    await page.$eval("#filter", e => { e.value = ""; e.dispatchEvent(new Event("input")); });
    await page.select("#outcome", "fail");
    assert.strictEqual((await visibleRows(page)).length, 0, "failed rows of a run that passes");
    await page.select("#outcome", "");
    assert.strictEqual((await visibleRows(page)).length, cases);

    // Sorting by time puts the rows in order of their times.
    await page.click("#cases th:last-child");
    const times = await page.$$eval("tr.case", rows => rows.map(r => Number(r.cells[6].dataset.key)));
    assert.deepStrictEqual(times, [...times].sort((a, b) => a - b), "rows sorted by time");

    // A case of the study: its first state, then the others by key and by button.
    await page.$$eval("tr.case", rows => rows.find(r => r.textContent.includes("study") &&
                                                        r.textContent.includes("whole score")).click());
    const first = await picture(page);
    assert.match(first.file, /-1\.svg$/);
    await page.keyboard.press("3");
    const third = await picture(page);
    assert.match(third.file, /-3\.svg$/);
    await page.click(".states button[data-state='2']");
    const second = await picture(page);
    assert.match(second.file, /-2\.svg$/);
    assert.notStrictEqual(first.file, second.file);
    const chosen = await page.$eval(".states button.chosen", b => b.dataset.state);
    assert.strictEqual(chosen, "2");

    // The screenshot: the cases in their order, and a run of measures of the study after the plug-in.
    await page.click("#cases th:first-child");
    await page.$$eval("tr.case", rows => rows.find(r => r.cells[1].textContent === "study.musicxml" &&
                                                        r.cells[2].textContent.startsWith("measures") &&
                                                        !r.cells[2].textContent.includes("ending")).click());
    await page.keyboard.press("3");
    assert.match((await picture(page)).file, /-3\.svg$/);
    await page.screenshot({ path: screenshot });
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
  assert.deepStrictEqual(problems, [], "the page reported problems");
  console.log("reportpage: " + cases + " cases, filters, sorts and switches states");
})().catch(error => {
  console.error(error);
  process.exit(1);
});
