// Drives the manager's console in the system's headless Chromium and prints what it saw as one
// JSON line on stdout (the Python tests decide what is right).
//
//   node console_driver.js '<json>'
//     {base, user, password, width, height, lockNames, refusedName, liveName, liveAddress,
//      screenshots: folder or null, prefix}
//
// The run: the sign-in page for an unauthenticated console; a wrong password; the right one; the
// list; Lock to the computers `lockNames` (selected by clicking their rows); Lock to `refusedName`;
// a report from `liveAddress` (as a locker sends it) and the row and event that follow; a POST
// without the token and a request under a foreign Host; sign-out and the old cookie afterwards.
// Every wait is bounded; the whole run is cut off after kRunLimitMs. Loopback addresses only.
'use strict';

const http = require('http');
const https = require('https');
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

// One request outside the browser, in the scheme of `base`: {status, body}. Over https the
// manager's self-signed certificate is not checked.
function request(base, options) {
  const url = new URL(base);
  const secure = url.protocol === 'https:';
  return new Promise((resolve, reject) => {
    const req = (secure ? https : http)
                    .request(
                        {
                          host: url.hostname,
                          port: url.port,
                          method: options.method || 'GET',
                          path: options.path,
                          headers: options.headers || {},
                          localAddress: options.localAddress,
                          timeout: kStepTimeoutMs,
                          rejectUnauthorized: secure ? false : undefined,
                        },
                        (res) => {
                          let body = '';
                          res.setEncoding('utf8');
                          res.on('data', (chunk) => {
                            body += chunk;
                          });
                          res.on('end', () => resolve({status: res.statusCode, body}));
                        });
    req.on('timeout', () => req.destroy(new Error('request timed out')));
    req.on('error', reject);
    req.end(options.body || undefined);
  });
}

async function rowNamed(page, name) {
  const row = page.locator('.row', { has: page.locator('.c1', { hasText: new RegExp('^' + name + '$') }) });
  await row.waitFor();
  return row;
}

async function outcome(page) {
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
    const context = await browser.newContext({
      viewport: {width: config.width, height: config.height},
      hasTouch: config.width < 600,
      ignoreHTTPSErrors: true
    });
    await context.route('**/*', (route) => {
      const url = route.request().url();
      if (url.startsWith('http') && !isLoopback(url)) return route.abort();
      return route.continue();
    });
    const page = await context.newPage();
    page.setDefaultTimeout(kStepTimeoutMs);
    page.setDefaultNavigationTimeout(kStepTimeoutMs);

    const first = await page.goto(config.base + '/console/');
    result.signinStatus = first.status();
    result.signinChallenge = (await first.headerValue('www-authenticate')) || '';
    result.signinForm = await page.locator('form[action="/console/signin"] input[type=password]').count();
    await shot(page, 'signin');

    await page.fill('#user', config.user);
    await page.fill('#password', 'not the password');
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    result.wrongPassword = await page.locator('.message').textContent();

    await page.fill('#user', config.user);
    await page.fill('#password', config.password);
    const started = Date.now();
    await Promise.all([page.waitForNavigation(), page.click('button[type=submit]')]);
    await page.waitForFunction((n) => document.querySelectorAll('.row').length >= n, config.lockNames.length + 1);
    result.firstRowsMs = Date.now() - started;
    result.names = await page.$$eval('.row .c1', (cells) => cells.map((c) => c.textContent).sort());
    result.cookies = (await context.cookies()).map((c) => ({ name: c.name, httpOnly: c.httpOnly,
      sameSite: c.sameSite, secure: c.secure, path: c.path }));
    result.user = await page.locator('#who').textContent();
    await page.waitForFunction(() => window.consoleStats.streamOpen);
    await shot(page, 'list');

    // Lock to two selected rows.
    for (const name of config.lockNames) await (await rowNamed(page, name)).click();
    result.selectionText = await page.locator('#selection-count').textContent();
    await page.click('#tools button[data-command=lock]');
    result.lock = await outcome(page);
    await shot(page, 'locked');

    // The same rows again unselect them; then the locker that refuses.
    for (const name of config.lockNames) await (await rowNamed(page, name)).click();
    await page.evaluate(() => { document.getElementById('outcome-counts').textContent = ''; });
    await (await rowNamed(page, config.refusedName)).click();
    await page.click('#tools button[data-command=lock]');
    result.refused = await outcome(page);
    await shot(page, 'refused');

    // A day log of one selected locker, for a date chosen on the calendar.
    await (await rowNamed(page, config.refusedName)).click();
    await (await rowNamed(page, config.logName)).click();
    await page.click('#open-logs');
    await page.fill('#logs-month', config.logMonth);
    await page.waitForFunction((month) => document.getElementById('logs-calendar').dataset.month === month &&
      document.querySelectorAll('#logs-calendar button').length > 0, config.logMonth);
    result.logDays = await page.$$eval('#logs-calendar button.has-log', (b) => b.map((x) => Number(x.dataset.day)));
    await page.click('#logs-calendar button[data-day="' + config.logDay + '"]');
    await page.waitForFunction(() => document.getElementById('logs-text').textContent.length > 0);
    result.logText = await page.locator('#logs-text').textContent();
    result.logInfo = await page.locator('#logs-info').textContent();
    await shot(page, 'daylog');
    await page.click('#logs-close');

    // User lists: a user added to the master list, then to the copy fetched from the selected locker.
    const userRows = () => page.$$eval('#users-table tbody tr', (rows) => rows.map((r) => r.dataset.user));
    await page.click('#open-users');
    await page.waitForFunction(() => document.querySelectorAll('#users-table tbody tr').length > 0);
    result.masterBefore = await userRows();
    const addUser = async (name, level) => {
      const before = (await userRows()).length;
      await page.fill('#users-name', name);
      await page.fill('#users-password', 'abc123');
      await page.selectOption('#users-level', level);
      await page.click('#users-save');
      await page.waitForFunction((n) => document.querySelectorAll('#users-table tbody tr').length === n + 1, before);
    };
    await addUser('helper', '1');
    result.masterAfter = await userRows();
    await page.click('#users-fetch');
    await page.waitForFunction(() => document.getElementById('users-title').textContent.startsWith('Copy'));
    result.copyTitle = await page.locator('#users-title').textContent();
    result.copyBefore = await userRows();
    await addUser('visitor', '0');
    result.copyAfter = await userRows();
    await shot(page, 'users');
    await page.click('#users-close');

    // A range walk over many loopback addresses nobody serves, its progress, and Stop.
    await page.click('#open-walk');
    await page.fill('#walk-start', '127.1.0.1');
    await page.fill('#walk-end', '127.1.255.254');
    await page.click('#walk-go');
    await page.waitForFunction(() => /^Scanned [1-9]/.test(document.getElementById('walk-text').textContent));
    result.walkRunning = await page.locator('#walk-text').textContent();
    await page.click('#walk-stop');
    // The Stop click posts on its own: wait until the manager says the walk has ended.
    await page.waitForFunction(async () => !(await (await fetch('/console/api/walk')).json()).running, null,
      { polling: 100 });
    result.walkAfterStop = await page.evaluate(async () => (await (await fetch('/console/api/walk')).json()));
    await shot(page, 'walk');
    await page.click('#walk-close');

    // Settings: one changed and saved; the remote-desktop file of the selected locker.
    await page.click('#open-settings');
    await page.waitForSelector('#setting-refreshtime');
    await page.fill('#setting-refreshtime', '45000');
    await page.click('#settings-save');
    await page.waitForFunction(() => document.getElementById('settings-info').textContent !== '');
    result.settingsInfo = await page.locator('#settings-info').textContent();
    result.settingsAfter = await page.evaluate(async () => (await (await fetch('/console/api/settings')).json()));
    await page.click('#settings-close');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#rdp')]);
    const stream = await download.createReadStream();
    let rdp = '';
    for await (const chunk of stream) rdp += chunk.toString('utf8');
    result.rdpName = download.suggestedFilename();
    result.rdp = rdp;
    await (await rowNamed(page, config.logName)).click();

    // A locker's report: the manager queries it again and the row follows, pushed to the page.
    const statusCell = (await rowNamed(page, config.liveName)).locator('.c3');
    result.liveBefore = await statusCell.textContent();
    const auth = 'Basic ' + Buffer.from(config.user + ':' + config.password).toString('base64');
    const report = await request(config.base, { path: '/queryresponse', localAddress: config.liveAddress,
      headers: { Authorization: auth } });
    result.reportStatus = report.status;
    await page.waitForFunction((name) => Array.from(document.querySelectorAll('.row')).some((r) =>
      r.querySelector('.c1').textContent === name && r.querySelector('.c3').textContent === 'Locked'), config.liveName);
    result.liveAfter = await statusCell.textContent();
    result.liveRowClass = await (await rowNamed(page, config.liveName)).getAttribute('class');
    await page.waitForFunction((address) => Array.from(document.querySelectorAll('#event-list li')).some((li) =>
      li.textContent.includes('Report from ' + address)), config.liveAddress);
    result.events = await page.$$eval('#event-list li', (items) => items.map((li) => li.textContent));
    await shot(page, 'live');

    // Sorting by the status column: the locked rows first (ascending by text: "Locked" < "Unlocked").
    await page.click('#list-head button.c3');
    result.sortedStatuses = await page.$$eval('.row', (rows) => rows
      .sort((a, b) => Number(a.dataset.index) - Number(b.dataset.index))
      .map((r) => r.querySelector('.c3').textContent));
    // The filter: only the rows whose text holds it.
    await page.fill('#filter', config.refusedName.toLowerCase());
    await page.waitForFunction(() => document.querySelectorAll('.row').length === 1);
    result.filtered = await page.$$eval('.row .c1', (cells) => cells.map((c) => c.textContent));
    await page.fill('#filter', '');
    await page.waitForFunction((n) => document.querySelectorAll('.row').length === n, result.names.length);

    // A state-changing request without its token, from the page itself.
    result.noToken = await page.evaluate(async () => {
      const r = await fetch('/console/api/command', { method: 'POST', body: 'command=lock&id=1',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
      return r.status;
    });
    // The session's cookie under a name this server does not answer to (a rebinding page).
    const cookie = (await context.cookies()).find((c) => c.name === 'brivak_console');
    const rebound = await request(config.base, { path: '/console/api/computers',
      headers: { Host: 'attacker.example:' + new URL(config.base).port, Cookie: 'brivak_console=' + cookie.value } });
    result.foreignHost = rebound.status;
    const same = await request(config.base, { path: '/console/api/computers',
      headers: { Cookie: 'brivak_console=' + cookie.value } });
    result.cookieWorks = same.status;

    await Promise.all([page.waitForNavigation(), page.click('#signout button')]);
    result.afterSignout = await page.locator('form[action="/console/signin"] input[type=password]').count();
    const old = await request(config.base, { path: '/console/api/computers',
      headers: { Cookie: 'brivak_console=' + cookie.value } });
    result.oldCookie = old.status;
    result.scrollWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    await shot(page, 'signedout');
    await context.close();
    return result;
  } finally {
    await browser.close();
  }
}

const watchdog = setTimeout(() => {
  process.stderr.write('console_driver: run limit reached\n');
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
