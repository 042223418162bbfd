// The manager's console: the list of computers (only the visible rows are in the page), sorting,
// a filter, selection, commands to the selection with the outcome per computer, and the events
// pushed by the manager (Server-Sent Events). Plain JavaScript, no outside resources.
'use strict';

(function () {
  const kWidths = [170, 120, 100, 130, 90, 120, 90, 80, 120, 160, 140, 110, 110, 90, 110, 80, 80];
  const kMaxEvents = 200;
  const state = {
    token: '',
    columns: [],
    records: new Map(),   // id -> record
    view: [],             // ids in the order shown (filtered and sorted)
    rows: new Map(),      // id -> row element now in the page
    selected: new Set(),
    anchor: null,         // the row a shift-click extends from
    sortColumn: 0,        // 0: inventory order
    sortDescending: false,
    filter: '',
    rowHeight: 32,
  };
  // Figures for tests and benchmarks: when the first rows were drawn, how many records arrived.
  const stats = window.consoleStats = { firstRowsMs: null, records: 0, updates: 0, lists: 0, streamOpen: false };

  const $ = (id) => document.getElementById(id);

  function cellOf(className, text, width) {
    const cell = document.createElement('div');
    cell.className = 'cell ' + className;
    cell.textContent = text;
    if (width) cell.style.width = width + 'px';
    return cell;
  }

  function rowHeight() {
    return parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--row')) || 32;
  }

  // --- The list ---

  function matches(record) {
    if (!state.filter) return true;
    const needle = state.filter;
    return record.cells.some((text) => text.toLowerCase().includes(needle));
  }

  function sortKey(record, column) {
    const key = record.keys[String(column)];
    return key !== undefined ? key : record.cells[column - 1].toLowerCase();
  }

  function rebuildView() {
    const ids = [];
    for (const record of state.records.values()) if (matches(record)) ids.push(record.id);
    if (state.sortColumn) {
      const column = state.sortColumn;
      const sign = state.sortDescending ? -1 : 1;
      ids.sort((a, b) => {
        const x = sortKey(state.records.get(a), column);
        const y = sortKey(state.records.get(b), column);
        return (x < y ? -1 : x > y ? 1 : a - b) * sign;
      });
    }
    state.view = ids;
    for (const row of state.rows.values()) row.remove();
    state.rows.clear();
    render();
  }

  function fillRow(row, record) {
    row.className = 'row state-' + record.state;
    row.setAttribute('aria-selected', state.selected.has(record.id) ? 'true' : 'false');
    row.replaceChildren();
    const sel = document.createElement('div');
    sel.className = 'sel';
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.tabIndex = -1;
    box.checked = state.selected.has(record.id);
    box.setAttribute('aria-label', 'Select ' + record.cells[0]);
    sel.appendChild(box);
    row.appendChild(sel);
    record.cells.forEach((text, i) => row.appendChild(cellOf('c' + (i + 1), text, kWidths[i])));
  }

  // Draws the rows in view and drops the others.
  function render() {
    const list = $('list');
    const body = $('list-body');
    state.rowHeight = rowHeight();
    $('list-spacer').style.height = (state.view.length * state.rowHeight) + 'px';
    const top = Math.max(0, list.scrollTop - $('list-head').offsetHeight);
    const first = Math.max(0, Math.floor(top / state.rowHeight) - 5);
    const last = Math.min(state.view.length, Math.ceil((top + list.clientHeight) / state.rowHeight) + 5);
    const wanted = new Set(state.view.slice(first, last));
    for (const [id, row] of state.rows) {
      if (!wanted.has(id)) {
        row.remove();
        state.rows.delete(id);
      }
    }
    for (let i = first; i < last; ++i) {
      const id = state.view[i];
      let row = state.rows.get(id);
      if (!row) {
        row = document.createElement('div');
        row.setAttribute('role', 'row');
        row.dataset.id = String(id);
        fillRow(row, state.records.get(id));
        body.appendChild(row);
        state.rows.set(id, row);
      }
      row.style.top = (i * state.rowHeight) + 'px';
      row.dataset.index = String(i);
    }
    if (stats.firstRowsMs === null && state.rows.size > 0) stats.firstRowsMs = performance.now();
  }

  let renderQueued = false;
  function queueRender() {
    if (renderQueued) return;
    renderQueued = true;
    requestAnimationFrame(() => { renderQueued = false; render(); });
  }

  function buildHead() {
    const head = $('list-head');
    head.replaceChildren();
    const sel = document.createElement('div');
    sel.className = 'sel';
    const all = document.createElement('input');
    all.type = 'checkbox';
    all.id = 'select-all';
    all.setAttribute('aria-label', 'Select every computer shown');
    all.addEventListener('change', () => {
      if (all.checked) state.view.forEach((id) => state.selected.add(id));
      else state.selected.clear();
      selectionChanged();
    });
    sel.appendChild(all);
    head.appendChild(sel);
    state.columns.forEach((caption, i) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'cell c' + (i + 1);
      button.style.width = kWidths[i] + 'px';
      button.textContent = caption;
      button.addEventListener('click', () => {
        const column = i + 1;
        state.sortDescending = state.sortColumn === column ? !state.sortDescending : false;
        state.sortColumn = column;
        for (const other of head.querySelectorAll('button')) other.removeAttribute('aria-sort');
        button.setAttribute('aria-sort', state.sortDescending ? 'descending' : 'ascending');
        rebuildView();
      });
      head.appendChild(button);
    });
  }

  function selectionChanged() {
    for (const [id, row] of state.rows) {
      const on = state.selected.has(id);
      row.setAttribute('aria-selected', on ? 'true' : 'false');
      const box = row.querySelector('input');
      if (box) box.checked = on;
    }
    $('selection-count').textContent = state.selected.size + ' selected';
  }

  function toggleAt(index, extend) {
    const id = state.view[index];
    if (id === undefined) return;
    if (extend && state.anchor !== null) {
      const from = state.view.indexOf(state.anchor);
      const [a, b] = from < index ? [from, index] : [index, from];
      for (let i = a; i <= b; ++i) state.selected.add(state.view[i]);
    } else {
      if (state.selected.has(id)) state.selected.delete(id);
      else state.selected.add(id);
      state.anchor = id;
    }
    selectionChanged();
  }

  let cursor = 0;  // the row the keyboard is on
  function moveCursor(index) {
    cursor = Math.max(0, Math.min(state.view.length - 1, index));
    const list = $('list');
    const head = $('list-head').offsetHeight;
    const y = cursor * state.rowHeight;
    if (y < list.scrollTop) list.scrollTop = y;
    else if (y + state.rowHeight + head > list.scrollTop + list.clientHeight) {
      list.scrollTop = y + state.rowHeight + head - list.clientHeight;
    }
    render();
    for (const row of state.rows.values()) row.classList.toggle('cursor', Number(row.dataset.index) === cursor);
  }

  // --- Data ---

  function putRecord(record) {
    const known = state.records.has(record.id);
    state.records.set(record.id, record);
    if (!known) {
      stats.records = state.records.size;
      if (matches(record)) {
        state.view.push(record.id);
        queueRender();
      }
      return;
    }
    stats.updates += 1;
    const row = state.rows.get(record.id);
    if (row) fillRow(row, record);  // only this row is redrawn
  }

  async function api(path, options) {
    const response = await fetch('/console/api/' + path, Object.assign({ credentials: 'same-origin' }, options || {}));
    if (response.status === 401) {
      location.reload();
      throw new Error('signed out');
    }
    return response;
  }

  async function loadList() {
    const response = await api('computers');
    const data = await response.json();
    stats.lists += 1;
    state.columns = data.columns;
    if (!$('list-head').childElementCount) buildHead();
    state.records.clear();
    for (const record of data.computers) state.records.set(record.id, record);
    stats.records = state.records.size;
    for (const id of state.selected) if (!state.records.has(id)) state.selected.delete(id);
    rebuildView();
    selectionChanged();
  }

  const kHaltWarning = 'This will forcibly terminate Brivak, in case of emergency only. The Windows taskbar may ' +
    'vanish \r\non the remote computer. To restore it, relaunch Brivak on the remote computer, or reboot the ' +
    'system.\r\n\r\nProceed?';

  // Sends `command` to the selected computers; `values` are the command's own form fields.
  async function sendCommand(command, values) {
    const ids = state.view.filter((id) => state.selected.has(id));
    if (!ids.length) {
      showOutcome('Select one or more computers first.', []);
      return false;
    }
    if (command === 'halt' && !window.confirm(kHaltWarning)) return false;
    const form = new URLSearchParams(values || {});
    form.append('command', command);
    ids.forEach((id) => form.append('id', String(id)));
    const buttons = document.querySelectorAll('#tools button');
    buttons.forEach((b) => { b.disabled = true; });
    showOutcome(command + ': sending to ' + ids.length + '...', []);
    try {
      const response = await api('command', {
        method: 'POST', body: form,
        headers: { 'X-Console-Token': state.token, 'Content-Type': 'application/x-www-form-urlencoded' },
      });
      const data = await response.json();
      if (!response.ok) {
        showOutcome(data.error || ('Error ' + response.status), []);
        return false;
      }
      const c = data.counts;
      const noEffect = c.noEffect ? ', ' + c.noEffect + ' without effect' : '';
      showOutcome(command + ': ' + c.done + ' done, ' + c.refused + ' refused, ' + c.failed + ' failed' + noEffect,
        data.results);
      return true;
    } finally {
      buttons.forEach((b) => { b.disabled = false; });
    }
  }

  function showOutcome(text, results) {
    $('outcome').hidden = false;
    $('outcome-counts').textContent = text;
    const list = $('outcome-list');
    list.replaceChildren();
    for (const r of results) {
      const item = document.createElement('li');
      item.className = 'outcome-' + r.outcome;
      item.dataset.outcome = r.outcome;
      item.textContent = r.name + ' (' + r.address + '): ' + r.outcome + (r.text ? ': ' + r.text : '');
      list.appendChild(item);
    }
  }

  // --- A note to the selection, and the layouts of the first selected computer ---

  function openMessage() {
    $('message').hidden = false;
    $('message-from').focus();
  }

  async function leaveNote(event) {
    event.preventDefault();
    if (!$('message-body').value) {
      showOutcome('You must enter a message!', []);
      $('message-body').focus();
      return;
    }
    const sent = await sendCommand('remotemessage', {
      from: $('message-from').value, subject: $('message-subject').value, message: $('message-body').value,
    });
    if (sent) {
      $('message-form').reset();
      $('message').hidden = true;
    }
  }

  // --- Shutdown: the dialog's choices to the selection (lockers do not act on the word) ---

  async function sendShutdown(event) {
    event.preventDefault();
    const checked = document.querySelector('#shutdown-form input[name="action"]:checked');
    const tick = (id) => ($(id).checked ? '1' : '0');
    const sent = await sendCommand('shutdowncomp', {
      action: checked ? checked.value : '', force: tick('shutdown-force'), timeout: tick('shutdown-timeout'),
      seconds: $('shutdown-seconds').value, withcomment: tick('shutdown-withcomment'),
      comment: $('shutdown-comment').value,
    });
    if (sent) $('shutdown').hidden = true;
  }

  async function openLayouts() {
    const id = state.view.find((one) => state.selected.has(one));
    if (id === undefined) {
      showOutcome('Select one or more computers first.', []);
      return;
    }
    const record = state.records.get(id);
    $('layouts').hidden = false;
    $('layouts-title').textContent = 'Layouts of ' + record.cells[0];
    $('layouts-info').textContent = 'Asking for the layouts...';
    const list = $('layouts-list');
    list.replaceChildren();
    const data = await (await api('layouts?id=' + id)).json();
    if (data.error) {
      $('layouts-info').textContent = data.error;
      return;
    }
    data.names.forEach((name, index) => {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = name;
      option.selected = index === data.current;
      list.appendChild(option);
    });
    if (data.current < 0) list.selectedIndex = -1;
    $('layouts-info').textContent = data.names.length + ' layouts; the choice goes to every selected computer that has it.';
  }

  function sendLayout(command) {
    const layout = $('layouts-list').value;
    if (!layout) {
      $('layouts-info').textContent = 'Choose a layout first.';
      return;
    }
    sendCommand(command, { layout });
  }

  // --- Day logs of one computer ---

  let logsOf = null;  // the record whose logs are shown

  let monthAsked = 0;  // only the answer to the latest month asked for is drawn

  async function showMonth() {
    const [year, month] = $('logs-month').value.split('-').map(Number);
    if (!year || !month || !logsOf) return;
    const calendar = $('logs-calendar');
    const asked = ++monthAsked;
    calendar.replaceChildren();
    $('logs-info').textContent = 'Reading the month...';
    const response = await api('logdays?id=' + logsOf.id + '&year=' + year + '&month=' + month);
    const data = await response.json();
    if (asked !== monthAsked) return;
    calendar.replaceChildren();
    calendar.dataset.month = $('logs-month').value;
    const days = new Set(data.days || []);
    $('logs-info').textContent = data.error ? data.error : days.size + ' days with a log';
    const count = new Date(year, month, 0).getDate();
    const blank = new Date(year, month - 1, 1).getDay();
    for (let i = 0; i < blank; ++i) calendar.appendChild(document.createElement('span'));
    for (let day = 1; day <= count; ++day) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = String(day);
      button.dataset.day = String(day);
      if (days.has(day)) button.className = 'has-log';
      button.addEventListener('click', () => showDay(year, month, day, button));
      calendar.appendChild(button);
    }
  }

  async function showDay(year, month, day, button) {
    for (const other of $('logs-calendar').querySelectorAll('button')) other.setAttribute('aria-pressed', 'false');
    button.setAttribute('aria-pressed', 'true');
    $('logs-text').textContent = '';
    $('logs-info').textContent = 'Fetching the log...';
    const response = await api('log?id=' + logsOf.id + '&year=' + year + '&month=' + month + '&day=' + day);
    const data = await response.json();
    if (data.error) {
      $('logs-info').textContent = data.error;
      return;
    }
    $('logs-info').textContent = data.date + ': ' + data.size + ', ' + data.lines;
    $('logs-text').textContent = data.text;
  }

  function openLogs() {
    const ids = state.view.filter((id) => state.selected.has(id));
    if (ids.length !== 1) {
      showOutcome('Select one computer to read its day logs.', []);
      return;
    }
    logsOf = state.records.get(ids[0]);
    $('logs').hidden = false;
    $('logs-title').textContent = 'Day logs of ' + logsOf.cells[0];
    $('logs-text').textContent = '';
    if (!$('logs-month').value) {
      const now = new Date();
      $('logs-month').value = now.getFullYear() + '-' + String(now.getMonth() + 1).padStart(2, '0');
    }
    showMonth();
  }

  async function post(path, form) {
    return api(path, { method: 'POST', body: form,
      headers: { 'X-Console-Token': state.token, 'Content-Type': 'application/x-www-form-urlencoded' } });
  }

  async function wake() {
    const ids = state.view.filter((id) => state.selected.has(id));
    if (!ids.length) {
      showOutcome('Select one or more computers first.', []);
      return;
    }
    const form = new URLSearchParams();
    ids.forEach((id) => form.append('id', String(id)));
    const data = await (await post('wake', form)).json();
    showOutcome('Wake-on-LAN', []);
    for (const r of data.results || []) {
      const item = document.createElement('li');
      item.textContent = r.name + ': ' + r.text;
      $('outcome-list').appendChild(item);
    }
  }

  async function discover() {
    const data = await (await post('discover', new URLSearchParams())).json();
    showOutcome(data.text || data.error, []);
  }

  // --- User lists: the master list (the manager's own) and copies fetched from lockers ---

  let usersList = 'master';

  function showUsers(data) {
    if (data.error) {
      $('users-info').textContent = data.error;
      return;
    }
    usersList = data.list;
    $('users-title').textContent = data.list === 'master' ? 'Master list' : 'Copy of the list of ' + data.host;
    $('users-info').textContent = data.rows.length + ' users';
    const body = $('users-table').querySelector('tbody');
    body.replaceChildren();
    for (const row of data.rows) {
      const tr = document.createElement('tr');
      tr.dataset.user = row.name;
      for (const text of [row.name, row.level]) {
        const td = document.createElement('td');
        td.textContent = text;
        tr.appendChild(td);
      }
      const actions = document.createElement('td');
      const edit = document.createElement('button');
      edit.type = 'button';
      edit.textContent = 'Edit';
      edit.addEventListener('click', () => {
        $('users-old').value = row.name;
        $('users-name').value = row.name;
        $('users-password').value = '';
        $('users-level').value = { Admin: '2', Unlock: '1', None: '0' }[row.level];
        $('users-save').textContent = 'Save';
      });
      const remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Delete';
      remove.addEventListener('click', async () => {
        const form = new URLSearchParams({ list: usersList, name: row.name });
        showUsers(await (await post('users/delete', form)).json());
      });
      actions.append(edit, ' ', remove);
      tr.appendChild(actions);
      body.appendChild(tr);
    }
  }

  async function openUsers() {
    $('users').hidden = false;
    showUsers(await (await api('users')).json());
  }

  async function fetchUsers() {
    const ids = state.view.filter((id) => state.selected.has(id));
    if (ids.length !== 1) {
      $('users-info').textContent = 'Select one computer to fetch its list.';
      return;
    }
    $('users-info').textContent = 'Fetching...';
    showUsers(await (await post('users/fetch', new URLSearchParams({ id: String(ids[0]) }))).json());
  }

  async function saveUser(event) {
    event.preventDefault();
    const old = $('users-old').value;
    const form = new URLSearchParams({ list: usersList, name: $('users-name').value,
      password: $('users-password').value, level: $('users-level').value });
    if (old) form.append('old', old);
    showUsers(await (await post(old ? 'users/edit' : 'users/add', form)).json());
    $('users-old').value = '';
    $('users-name').value = '';
    $('users-password').value = '';
    $('users-save').textContent = 'Add';
  }

  // --- The range walk: its progress is read while it runs (twice a second), its end is pushed ---

  let walkTimer = null;

  async function walkProgress() {
    const data = await (await api('walk')).json();
    $('walk-progress').max = Math.max(1, data.total);
    $('walk-progress').value = data.handled;
    $('walk-text').textContent = data.text;
    clearTimeout(walkTimer);
    walkTimer = data.running ? setTimeout(walkProgress, 500) : null;
  }

  async function startWalk() {
    const data = await (await post('walk', new URLSearchParams({ start: $('walk-start').value,
      end: $('walk-end').value }))).json();
    if (!data.started) {
      $('walk-text').textContent = data.error;
      return;
    }
    walkProgress();
  }

  async function stopWalk() {
    await post('walk/stop', new URLSearchParams());
    walkProgress();
  }

  // --- Settings and the remote-desktop file ---

  async function openSettings() {
    const data = await (await api('settings')).json();
    const form = $('settings-form');
    form.replaceChildren();
    for (const [key, value] of Object.entries(data)) {
      const label = document.createElement('label');
      label.htmlFor = 'setting-' + key;
      label.textContent = key;
      const input = document.createElement('input');
      input.id = 'setting-' + key;
      input.name = key;
      if (typeof value === 'boolean') {
        input.type = 'checkbox';
        input.checked = value;
      } else {
        input.type = 'text';
        input.value = String(value);
      }
      form.append(label, input);
    }
    $('settings-info').textContent = '';
    $('settings').hidden = false;
  }

  async function saveSettings() {
    const form = new URLSearchParams();
    for (const input of $('settings-form').querySelectorAll('input')) {
      form.append(input.name, input.type === 'checkbox' ? (input.checked ? '1' : '0') : input.value);
    }
    const data = await (await post('settings', form)).json();
    $('settings-info').textContent = data.error || 'Settings saved.';
  }

  function remoteDesktopFile() {
    const ids = state.view.filter((id) => state.selected.has(id));
    if (ids.length !== 1) {
      showOutcome('Select one computer for its remote-desktop file.', []);
      return;
    }
    location.href = '/console/api/rdp?id=' + ids[0];
  }

  function addEvents(lines) {
    const list = $('event-list');
    const fragment = document.createDocumentFragment();
    for (const line of lines.slice(-kMaxEvents)) {
      const item = document.createElement('li');
      item.textContent = line;
      fragment.appendChild(item);
    }
    list.appendChild(fragment);
    while (list.childElementCount > kMaxEvents) list.firstElementChild.remove();
    $('events').scrollTop = $('events').scrollHeight;
  }

  // Pushed events wait here and are applied once per frame, within a time budget, so that a burst
  // (a discovery of thousands) never holds the page: a record redraws its row only, and the event
  // panel takes its new lines in one go.
  const incoming = [];
  let pumpQueued = false;
  const kFrameBudgetMs = 8;

  function queueEvent(kind, data) {
    incoming.push([kind, data]);
    if (!pumpQueued) {
      pumpQueued = true;
      requestAnimationFrame(pump);
    }
  }

  function pump() {
    pumpQueued = false;
    const until = performance.now() + kFrameBudgetMs;
    const lines = [];
    let reload = false;
    let i = 0;
    for (; i < incoming.length && performance.now() < until; ++i) {
      const [kind, data] = incoming[i];
      if (kind === 'computer') putRecord(JSON.parse(data));
      else if (kind === 'log') lines.push(JSON.parse(data));
      else if (kind === 'inventory') reload = true;
      else if (kind === 'walk' && !$('walk').hidden) walkProgress();
    }
    incoming.splice(0, i);
    if (lines.length) addEvents(lines);
    if (reload) loadList();
    if (incoming.length && !pumpQueued) {
      pumpQueued = true;
      requestAnimationFrame(pump);
    }
  }

  function openEvents() {
    const source = new EventSource('/console/api/events');
    source.addEventListener('open', () => { stats.streamOpen = true; });
    source.addEventListener('computer', (e) => queueEvent('computer', e.data));
    source.addEventListener('log', (e) => queueEvent('log', e.data));
    source.addEventListener('inventory', (e) => queueEvent('inventory', e.data));
    source.addEventListener('walk', (e) => queueEvent('walk', e.data));
    source.addEventListener('error', () => {
      stats.streamOpen = false;
      // A closed stream (the session ended) is not retried by the browser: ask the page again.
      if (source.readyState === EventSource.CLOSED) setTimeout(() => location.reload(), 1000);
    });
  }

  // The lockers' keys: each pin with its state, and the acceptance of a changed key (after the
  // administrator confirms it against the fingerprint the locker shows in its options).
  async function openPins() {
    $('pins').hidden = false;
    const data = await (await api('pins')).json();
    const body = $('pins-table').tBodies[0];
    body.textContent = '';
    for (const pin of data.pins || []) {
      const row = body.insertRow();
      row.dataset.address = pin.address;
      row.insertCell().textContent = pin.address;
      row.insertCell().textContent = pin.text;
      row.insertCell().textContent = pin.changed ? 'new: ' + pin.changed : pin.fingerprint;
      const action = row.insertCell();
      if (!pin.changed) continue;
      const accept = document.createElement('button');
      accept.type = 'button';
      accept.className = 'pin-accept';
      accept.textContent = 'Accept new key';
      accept.addEventListener('click', () => acceptPin(pin));
      action.appendChild(accept);
    }
    $('pins-info').textContent = (data.pins || []).length ? '' : 'No locker is pinned yet.';
  }

  async function acceptPin(pin) {
    if (!window.confirm(
            'Accept the new key of ' + pin.address + '?\n' + pin.changed +
            '\nCompare it with the fingerprint in the locker\'s options first.'))
      return;
    const response =
        await post('pins/accept', new URLSearchParams({address: pin.address, fingerprint: pin.changed}));
    await openPins();
    $('pins-info').textContent = response.ok ? 'Accepted the new key of ' + pin.address + '.' :
                                               'No changed key of ' + pin.address + ' waits.';
  }

  function wirePins() {
    $('open-pins').addEventListener('click', openPins);
    $('pins-close').addEventListener('click', () => {
      $('pins').hidden = true;
    });
  }

  async function start() {
    const session = await (await api('session')).json();
    state.token = session.token;
    $('who').textContent = session.user;
    $('signout-token').value = session.token;
    openEvents();
    await loadList();

    $('list').addEventListener('scroll', queueRender, { passive: true });
    window.addEventListener('resize', queueRender);
    $('list-body').addEventListener('click', (e) => {
      const row = e.target.closest('.row');
      if (!row) return;
      toggleAt(Number(row.dataset.index), e.shiftKey);
      cursor = Number(row.dataset.index);
    });
    $('list').addEventListener('keydown', (e) => {
      if (e.target !== $('list')) return;
      const page = Math.max(1, Math.floor($('list').clientHeight / state.rowHeight) - 1);
      const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page };
      if (e.key in moves) {
        moveCursor(cursor + moves[e.key]);
        if (e.shiftKey) toggleAt(cursor, true);
        e.preventDefault();
      } else if (e.key === 'Home' || e.key === 'End') {
        moveCursor(e.key === 'Home' ? 0 : state.view.length - 1);
        e.preventDefault();
      } else if (e.key === ' ' || e.key === 'Enter') {
        toggleAt(cursor, e.shiftKey);
        e.preventDefault();
      } else if (e.key === 'a' && (e.ctrlKey || e.metaKey)) {
        state.view.forEach((id) => state.selected.add(id));
        selectionChanged();
        e.preventDefault();
      }
    });
    let filterTimer = null;
    $('filter').addEventListener('input', () => {
      clearTimeout(filterTimer);
      filterTimer = setTimeout(() => {
        state.filter = $('filter').value.trim().toLowerCase();
        rebuildView();
      }, 120);
    });
    $('open-logs').addEventListener('click', openLogs);
    $('open-users').addEventListener('click', openUsers);
    $('open-settings').addEventListener('click', openSettings);
    $('settings-save').addEventListener('click', saveSettings);
    $('settings-close').addEventListener('click', () => { $('settings').hidden = true; });
    $('rdp').addEventListener('click', remoteDesktopFile);
    $('open-walk').addEventListener('click', () => { $('walk').hidden = false; walkProgress(); });
    $('walk-go').addEventListener('click', startWalk);
    $('walk-stop').addEventListener('click', stopWalk);
    $('walk-close').addEventListener('click', () => { $('walk').hidden = true; clearTimeout(walkTimer); });
    $('users-master').addEventListener('click', openUsers);
    $('users-fetch').addEventListener('click', fetchUsers);
    $('users-close').addEventListener('click', () => { $('users').hidden = true; });
    $('users-form').addEventListener('submit', saveUser);
    $('logs-month').addEventListener('change', showMonth);
    $('logs-close').addEventListener('click', () => { $('logs').hidden = true; logsOf = null; });
    $('wake').addEventListener('click', wake);
    $('open-shutdown').addEventListener('click', () => { $('shutdown').hidden = false; });
    $('shutdown-form').addEventListener('submit', sendShutdown);
    $('shutdown-close').addEventListener('click', () => { $('shutdown').hidden = true; });
    $('open-message').addEventListener('click', openMessage);
    $('message-form').addEventListener('submit', leaveNote);
    $('message-close').addEventListener('click', () => { $('message').hidden = true; });
    $('open-layouts').addEventListener('click', openLayouts);
    $('layouts-change').addEventListener('click', () => sendLayout('changelayout'));
    $('layouts-lock').addEventListener('click', () => sendLayout('locklayout'));
    $('layouts-close').addEventListener('click', () => { $('layouts').hidden = true; });
    $('discover').addEventListener('click', discover);
    wirePins();
    document.querySelectorAll('#tools button[data-command]').forEach((button) => {
      button.addEventListener('click', () => sendCommand(button.dataset.command));
    });
  }

  document.addEventListener('DOMContentLoaded', () => {
    start().catch((error) => addEvents(['The console could not start: ' + error.message]));
  });
})();
