// The console's figures with many lockers, in the system's headless Chromium; run by
// tests/bench/console_bench.py, which starts the manager and the simulated lockers.
//
//   node console_bench.js '<json>'   with {base, user, password, count}
//
// Signs in with an empty list and the event stream open, prints "READY", waits for "GO" on stdin
// (the discovery starts then), and measures: the time to the first rows, the time until every
// locker is listed with its status, the longest frame while the statuses arrive; then a reload with
// the whole list: first contentful paint and the time to the first rows. One JSON line at the end.
'use strict';

const readline = require('readline');
const { chromium } = require('playwright-core');

const kChromium = process.env.BRIVAK_CHROMIUM || '/usr/bin/chromium';
const kArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const kLimitMs = 600000;

function isLoopback(url) {
  return /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(new URL(url).hostname);
}

async function run(config) {
  if (!isLoopback(config.base)) throw new Error('loopback addresses only');
  const browser = await chromium.launch({ executablePath: kChromium, headless: true, args: kArgs });
  try {
    const page = await browser.newPage({ viewport: { width: 1920, height: 1080 } });
    page.setDefaultTimeout(kLimitMs);
    await page.goto(config.base + '/console/');
    await page.fill('#user', config.user);
    await page.fill('#password', config.password);
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    await page.waitForFunction(() => window.consoleStats && window.consoleStats.streamOpen);
    // Frame gaps from now on, in the page.
    await page.evaluate(() => {
      window.frameWatch = { longest: 0, last: performance.now(), on: true, longestTask: 0 };
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          if (window.frameWatch.on) window.frameWatch.longestTask = Math.max(window.frameWatch.longestTask, entry.duration);
        }
      }).observe({ type: 'longtask' });
      const tick = (now) => {
        const w = window.frameWatch;
        if (!w.on) return;
        w.longest = Math.max(w.longest, now - w.last);
        w.last = now;
        if (w.on) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
    process.stdout.write('READY\n');
    await new Promise((resolve) => {
      const lines = readline.createInterface({ input: process.stdin });
      lines.on('line', (line) => { if (line.trim() === 'GO') { lines.close(); resolve(); } });
    });
    // Times as the epoch's milliseconds, compared with the bench's own clock when it said GO.
    await page.waitForFunction(() => document.querySelectorAll('.row').length > 0, null, { polling: 'raf' });
    const firstRows = await page.evaluate(() => performance.timeOrigin + window.consoleStats.firstRowsMs);
    await page.waitForFunction((n) => window.consoleStats.records >= n, config.count, { polling: 100 });
    const all = await page.evaluate(() => { window.frameWatch.on = false; return performance.timeOrigin + performance.now(); });
    const longestFrame = await page.evaluate(() => window.frameWatch.longest);
    const longestTask = await page.evaluate(() => window.frameWatch.longestTask);
    const lists = await page.evaluate(() => window.consoleStats.lists);
    const rowsInPage = await page.evaluate(() => document.querySelectorAll('.row').length);

    const reloadStart = Date.now();
    await page.reload();
    await page.waitForFunction((n) => window.consoleStats && window.consoleStats.records >= n &&
      window.consoleStats.firstRowsMs !== null, config.count);
    const reload = await page.evaluate(() => ({
      firstRowsMs: window.consoleStats.firstRowsMs,
      fcp: (performance.getEntriesByName('first-contentful-paint')[0] || {}).startTime || null,
    }));
    // Scrolling to the end draws the last rows only.
    await page.evaluate(() => { const l = document.getElementById('list'); l.scrollTop = l.scrollHeight; });
    await page.waitForFunction(() => Array.from(document.querySelectorAll('.row')).some((r) =>
      Number(r.dataset.index) === window.consoleStats.records - 1));
    return {
      count: config.count,
      firstRowsEpochMs: firstRows,
      everyStatusEpochMs: all,
      longestFrameMs: longestFrame,
      longestTaskMs: longestTask,
      listReads: lists,
      rowsInPage,
      reloadFirstContentfulPaintMs: reload.fcp,
      reloadFirstRowsMs: reload.firstRowsMs,
      reloadWallMs: Date.now() - reloadStart,
      rowsInPageAtEnd: await page.evaluate(() => document.querySelectorAll('.row').length),
    };
  } finally {
    await browser.close();
  }
}

const watchdog = setTimeout(() => { process.stderr.write('console_bench: limit reached\n'); process.exit(3); }, kLimitMs);
run(JSON.parse(process.argv[2] || '{}'))
  .then((result) => { process.stdout.write(JSON.stringify(result) + '\n'); clearTimeout(watchdog); process.exit(0); })
  .catch((error) => {
    process.stdout.write(JSON.stringify({ error: String(error && error.stack || error) }) + '\n');
    clearTimeout(watchdog);
    process.exit(2);
  });
