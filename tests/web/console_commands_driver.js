// Drives the console's commands to a selection in the system's headless Chromium and prints what
// it saw as one JSON line on stdout (the Python test decides what is right).
//
//   node console_commands_driver.js '<json>'
//     {base, user, password, width, height, names: the rows to select, layoutsOf: the row whose
//      layouts the page lists (the first selected), screenshots: folder or null, prefix}
//
// The run: sign in; select the rows `names`; Stand by, Hibernate, Run update script; a note with
// an empty message, then a note; the layouts of the first selected computer, "Change to selected"
// with a.slf and "Change and lock now" with blue.html. Each command's counts and per-computer
// lines are recorded. Every wait is bounded; the whole run is cut off after kRunLimitMs. Loopback
// addresses only.
'use strict';

const path = require('path');
const { chromium } = require('playwright-core');

const kChromium = process.env.BRIVAK_CHROMIUM || '/usr/bin/chromium';
const kStepTimeoutMs = 15000;
const kRunLimitMs = 110000;
const kArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

function isLoopback(url) {
  return /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(new URL(url).hostname);
}

async function rowNamed(page, name) {
  const row = page.locator('.row', { has: page.locator('.c1', { hasText: new RegExp('^' + name + '$') }) });
  await row.waitFor();
  return row;
}

// Starts a command by `click` and waits for its counts: {counts, items: [{outcome, text}]}.
async function outcomeOf(page, click) {
  await page.evaluate(() => { document.getElementById('outcome-counts').textContent = ''; });
  await click();
  await page.waitForFunction(() => /done, \d+ refused/.test(document.getElementById('outcome-counts').textContent));
  return page.evaluate(() => ({
    counts: document.getElementById('outcome-counts').textContent,
    items: Array.from(document.querySelectorAll('#outcome-list li')).map((li) => ({
      outcome: li.dataset.outcome, text: li.textContent })),
  }));
}

async function run(config) {
  if (!isLoopback(config.base)) throw new Error('the console tests talk to loopback addresses only');
  const shot = async (page, name) => {
    if (config.screenshots) await page.screenshot({ path: path.join(config.screenshots, config.prefix + name + '.png') });
  };
  const browser = await chromium.launch({ executablePath: kChromium, headless: true, args: kArgs,
    timeout: kStepTimeoutMs });
  const result = {};
  try {
    const context = await browser.newContext({ viewport: { width: config.width, height: config.height },
      hasTouch: config.width < 600 });
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (url.startsWith('http') && !isLoopback(url)) return route.abort();
      return route.continue();
    });
    const page = await context.newPage();
    page.setDefaultTimeout(kStepTimeoutMs);
    page.setDefaultNavigationTimeout(kStepTimeoutMs);

    await page.goto(config.base + '/console/');
    await page.fill('#user', config.user);
    await page.fill('#password', config.password);
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    await page.waitForFunction((n) => document.querySelectorAll('.row').length >= n, config.names.length);
    for (const name of config.names) await (await rowNamed(page, name)).click();
    result.selectionText = await page.locator('#selection-count').textContent();

    for (const command of ['standby', 'hibernate', 'runupdatescript', 'viewupdatescript', 'readlog']) {
      result[command] = await outcomeOf(page, () => page.click('#tools button[data-command=' + command + ']'));
    }
    // The shutdown dialog: restart, forced, with a comment.
    await page.click('#open-shutdown');
    await page.check('#shutdown-form input[value=restart]');
    await page.check('#shutdown-force');
    await page.check('#shutdown-withcomment');
    await page.fill('#shutdown-comment', 'back soon');
    await shot(page, 'shutdown');
    result.shutdown = await outcomeOf(page, () => page.click('#shutdown-send'));
    result.shutdownHidden = await page.locator('#shutdown').isHidden();

    // A note: an empty message is refused on the page; then one with every kind of character.
    await page.click('#open-message');
    await page.fill('#message-from', 'Front desk');
    await page.fill('#message-subject', 'Lunch & more');
    await page.click('#message-send');
    await page.waitForFunction(() => document.getElementById('outcome-counts').textContent !== '');
    result.emptyMessage = await page.locator('#outcome-counts').textContent();
    await page.fill('#message-body', 'Back at 2.\nKeys: a=b&c');
    await shot(page, 'message');
    result.message = await outcomeOf(page, () => page.click('#message-send'));
    result.messageHidden = await page.locator('#message').isHidden();

    // The layouts of the first selected computer; one chosen for every selected computer.
    await page.click('#open-layouts');
    await page.waitForFunction(() => document.querySelectorAll('#layouts-list option').length > 0);
    result.layoutsTitle = await page.locator('#layouts-title').textContent();
    result.layoutNames = await page.$$eval('#layouts-list option', (options) => options.map((o) => o.value));
    await page.selectOption('#layouts-list', 'a.slf');
    result.changeLayout = await outcomeOf(page, () => page.click('#layouts-change'));
    await page.selectOption('#layouts-list', 'blue.html');
    await shot(page, 'layouts');
    result.lockLayout = await outcomeOf(page, () => page.click('#layouts-lock'));
    result.scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    await shot(page, 'layout-locked');
    await context.close();
    return result;
  } finally {
    await browser.close();
  }
}

const watchdog = setTimeout(() => {
  process.stderr.write('console_commands_driver: run limit reached\n');
  process.exit(3);
}, kRunLimitMs);

run(JSON.parse(process.argv[2] || '{}'))
  .then((result) => {
    process.stdout.write(JSON.stringify(result) + '\n');
    clearTimeout(watchdog);
  })
  .catch((error) => {
    process.stdout.write(JSON.stringify({ error: String(error && error.stack || error) }) + '\n');
    clearTimeout(watchdog);
    process.exitCode = 2;
  });
