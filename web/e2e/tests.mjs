import assert from 'node:assert/strict';
import { join } from 'node:path';

const timeout = 10000;

/** Waits until the locator's text content equals or contains the text. */
async function seeText(locator, text) {
  await locator.filter({ hasText: text }).first().waitFor({ state: 'visible', timeout });
}

async function heading(page, text) {
  await page.getByRole('heading', { level: 1, name: text, exact: true }).waitFor({ timeout });
}

/** The preview back end answers after 120 ms; wait until it has stored the save. */
async function waitForStoredConfig(page, check) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('mock-config') ?? 'null'));
    if (stored !== null && check(stored)) return;
    if (Date.now() > deadline) throw new Error(`stored configuration never matched: ${JSON.stringify(stored)}`);
    await page.waitForTimeout(50);
  }
}

function card(page, unit) {
  return page.locator(`article[data-unit="${unit}"]`);
}

function toast(page, text) {
  return page.locator('[data-sonner-toast]').filter({ hasText: text }).first();
}

/** The accessible name of the toast region, which is there before any toast. */
function toastRegionName(page) {
  return page.locator('section[aria-live]').getAttribute('aria-label');
}

async function cssOf(locator, property) {
  return locator.evaluate((el, p) => getComputedStyle(el).getPropertyValue(p), property);
}

/** What has the keyboard focus, in words, for a failed check. */
function describeFocus(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    if (!e || e === document.body) return 'the body';
    const where = e.closest('[data-unit],[data-stack],[data-pid]');
    const place = where ? ` in ${JSON.stringify({ ...where.dataset })}` : '';
    return `${e.tagName.toLowerCase()} "${e.getAttribute('aria-label') ?? e.textContent.trim()}"${place}`;
  });
}

/** Waits until the locator's element has the keyboard focus; says what has it otherwise. */
async function expectFocus(page, locator, what) {
  const element = await locator.elementHandle({ timeout });
  await page.waitForFunction((el) => el === document.activeElement, element, { timeout: 3000 }).catch(() => {});
  const focused = await element.evaluate((el) => el === document.activeElement);
  assert.ok(focused, `${what}: the focus is on ${await describeFocus(page)}`);
}

/** Closes a dialog by Escape, by its close button or by a footer button of that name. */
async function closeDialog(page, dialog, how) {
  if (how === 'Escape') await page.keyboard.press('Escape');
  else if (how === 'close button') await dialog.getByRole('button', { name: 'Cerrar' }).click();
  else await dialog.getByRole('button', { name: how, exact: true }).click();
  await dialog.waitFor({ state: 'detached', timeout });
}

const pageTitles = [
  ['Servicios', 'Servicios'],
  ['Stacks', 'Stacks'],
  ['Procesos', 'Procesos'],
  ['Ajustes', 'Ajustes'],
];

/**
 * Stands in for the desktop shell: injected before the page's scripts, like
 * the real bridge, answering from small fixed tables and recording each call.
 * With `settings`, the stored configuration's settings and the theme the shell
 * hands the page; with `holdConfig`, get_config answers only once
 * window.__shellReleaseConfig() is called. With `stacks`, the stored stacks;
 * with `actionError`, what every service action fails with. Stack runs succeed, held with the
 * service actions.
 */
function fakeShell({ servicesFail, extraServices = 0, masked = false, settings, shellTheme, holdConfig = false, stacks, actionError, holdActions = false }) {
  const unit = (name, displayName, category, icon, active) => ({ name, displayName, description: category, category, icon, activeState: active ? 'active' : 'inactive', subState: active ? 'running' : 'dead', loadState: 'loaded', unitFileState: 'enabled', enabled: true, canEnable: true, canToggle: true });
  const categories = ['web', 'database', 'runtime', 'containers', 'messaging', 'tools'];
  const services = [
    unit('nginx.service', 'Nginx', 'web', 'nginx', true),
    ...Array.from({ length: extraServices }, (_, i) => unit(`extra-${String(i).padStart(3, '0')}.service`, `Extra ${i}`, categories[i % 6], 'service', i % 2 === 0)),
    ...(masked ? [{ ...unit('masked.service', 'Masked', 'web', 'service', false), canToggle: false }] : []),
  ];
  window.__shellAddService = (name, category, active = true) => services.unshift(unit(name, name, category, 'service', active));
  window.__shellServices = services;
  let config = { favorites: [], stacks: stacks ?? [{ id: 'web', name: 'Web', color: '#6366f1', units: ['nginx.service'], startOnLaunch: false }], settings: settings ?? { theme: 'system', language: '', closeToTray: false } };
  // With holdActions, a service action answers only once window.__shellReleaseActions() is called.
  let releaseActions;
  const actionsReleased = new Promise((resolve) => (releaseActions = resolve));
  window.__shellReleaseActions = releaseActions;
  if (!holdActions) releaseActions();
  const configReleased = new Promise((resolve) => {
    window.__shellReleaseConfig = resolve;
    if (!holdConfig) resolve();
  });
  const listeners = {};
  const calls = [];
  let autostart = true;
  window.__shellCalls = calls;
  window.__shellEmit = (event, payload) => (listeners[event] ?? []).forEach((h) => h(payload));
  window.__shellListening = (event) => (listeners[event] ?? []).length > 0;
  window.__HALVERN__ = {
    theme: shellTheme,
    invoke(cmd, args) {
      calls.push([cmd, args]);
      switch (cmd) {
        case 'list_services':
          return servicesFail ? Promise.reject({ kind: 'dbus', message: 'No se pudo conectar con systemd' }) : Promise.resolve(structuredClone(services));
        case 'get_config':
          return configReleased.then(() => config);
        case 'save_config':
          config = args.config;
          return Promise.resolve(null);
        case 'service_action':
          return actionsReleased.then(() => Promise.reject(actionError ?? { kind: 'unauthorized', message: 'Autorización denegada o cancelada' }));
        case 'service_logs':
          return Promise.resolve({ lines: [], restricted: true });
        case 'run_stack': {
          const units = config.stacks.find((stack) => stack.id === args.id)?.units ?? [];
          return actionsReleased.then(() => units.map((unit) => ({ unit, ok: true, error: null })));
        }
        case 'autostart:is_enabled':
          return Promise.resolve(autostart);
        case 'autostart:disable':
          autostart = false;
          return Promise.resolve(null);
        case 'list_processes':
          return Promise.reject('invalid args `x` for command `list_processes`: boom');
        default:
          return Promise.reject(`Command ${cmd} not allowed by ACL`);
      }
    },
    listen(event, handler) {
      (listeners[event] ??= []).push(handler);
      return () => {
        listeners[event] = listeners[event].filter((h) => h !== handler);
      };
    },
  };
}

/**
 * Injected after fakeShell: list_processes answers with the processes in window.__processes, so a
 * test decides what each poll shows, and the machine's figures in `totals`. kill_process succeeds
 * and the process goes with the next poll.
 */
function shellProcesses({ count, totals }) {
  window.__processes = Array.from({ length: count }, (_, i) => ({ pid: 2000 + i, parentPid: 1, name: `proc-${i}`, command: '', user: 'marta', cpu: count - i, memoryBytes: 1048576, status: 'Sleeping' }));
  const invoke = window.__HALVERN__.invoke;
  window.__HALVERN__.invoke = (cmd, args) => {
    if (cmd === 'kill_process') {
      window.__processes = window.__processes.filter((p) => p.pid !== args.pid);
      return Promise.resolve(null);
    }
    if (cmd !== 'list_processes') return invoke(cmd, args);
    return Promise.resolve({ processes: structuredClone(window.__processes), cpuUsage: 5, memoryUsed: 1 << 30, memoryTotal: 1 << 32, uptimeSecs: 600, currentUser: 'marta', ...totals });
  };
}

/** The pids of the process rows in the order they are seen, top to bottom. */
function seenPids(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('[role=row][data-pid]')]
      .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
      .map((row) => Number(row.dataset.pid)),
  );
}

/** Gives the injected processes CPU figures that sort them in `order` (pids), and waits for a poll to show it. */
async function pollInOrder(page, order) {
  await page.evaluate((pids) => {
    const cpu = new Map(pids.map((pid, i) => [pid, pids.length - i]));
    window.__processes = window.__processes.filter((p) => cpu.has(p.pid)).map((p) => ({ ...p, cpu: cpu.get(p.pid) }));
  }, order);
  await page.waitForFunction(
    (pids) => {
      const rows = [...document.querySelectorAll('[role=row][data-pid]')].sort((a, b) => a.ariaRowIndex - b.ariaRowIndex);
      return rows.length > 0 && rows.every((row, i) => Number(row.dataset.pid) === pids[Number(row.ariaRowIndex) - 2]) && rows.length <= pids.length;
    },
    order,
    { timeout },
  );
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

/**
 * The processes page of a shell with `count` processes (pids from 2000), shown in pid order;
 * gives the pids.
 */
async function processesInOrder(page, url, count) {
  await page.addInitScript(fakeShell, { servicesFail: false });
  await page.addInitScript(shellProcesses, { count });
  await page.goto(url);
  // Cards come after the shortcuts are wired; a key before that would be lost.
  await page.locator('article[data-unit]').first().waitFor({ timeout });
  await page.keyboard.press('Control+3');
  const pids = Array.from({ length: count }, (_, i) => 2000 + i);
  await pollInOrder(page, pids);
  return pids;
}

/** The pid of the row whose control has the focus, else the focused element's tag. */
function focusedRow(page) {
  return page.evaluate(() => {
    const row = document.activeElement?.closest('[role=row][data-pid]');
    return row ? Number(row.dataset.pid) : document.activeElement?.tagName;
  });
}

/**
 * Injected after fakeShell and shellProcesses for the focus guard: unit jobs and stack runs succeed
 * and change the units' states, each held until window.__guardRelease(); set_service_enabled
 * succeeds at once; extra-001 starts failed.
 */
function guardShell() {
  const services = window.__shellServices;
  const byName = (name) => services.find((s) => s.name === name);
  byName('extra-001.service').activeState = 'failed';
  const held = [];
  window.__guardHeld = () => held.length;
  window.__guardRelease = () => held.splice(0).forEach((release) => release());
  const hold = () => new Promise((release) => held.push(release));
  const setActive = (name, active) => {
    const unit = byName(name);
    if (unit) Object.assign(unit, { activeState: active ? 'active' : 'inactive', subState: active ? 'running' : 'dead' });
  };
  const changed = () => window.__shellEmit('services-changed', null);
  const invoke = window.__HALVERN__.invoke;
  window.__HALVERN__.invoke = async (cmd, args) => {
    if (cmd === 'service_action') {
      await hold();
      setActive(args.name, args.action !== 'stop');
      changed();
      return null;
    }
    if (cmd === 'set_service_enabled') {
      Object.assign(byName(args.name), { enabled: args.enabled, unitFileState: args.enabled ? 'enabled' : 'disabled' });
      changed();
      return null;
    }
    if (cmd === 'run_stack') {
      const config = await invoke('get_config', {});
      const units = config.stacks.find((s) => s.id === args.id)?.units ?? [];
      await hold();
      units.forEach((name) => setActive(name, args.action !== 'stop'));
      changed();
      return units.map((unit) => ({ unit, ok: true, error: null }));
    }
    return invoke(cmd, args);
  };
}

/** Why the keyboard focus is lost, or null: on the body, on a dialog itself, or outside the window. */
function lostFocus(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    if (!e || e === document.body || e === document.documentElement) return 'the focus is on the body';
    // A dialog takes the focus itself when its focused control goes; the next Tab starts again at its top.
    if (e.getAttribute('role') === 'dialog') return 'the focus is on the dialog itself, not on a control in it';
    const r = e.getBoundingClientRect();
    const name = `the focused ${e.tagName.toLowerCase()} "${e.getAttribute('aria-label') ?? e.textContent.trim()}"`;
    if (r.bottom <= 0 || r.top >= innerHeight || r.right <= 0 || r.left >= innerWidth) {
      return `${name} is outside the ${innerWidth}×${innerHeight} window (top ${Math.round(r.top)}, bottom ${Math.round(r.bottom)})`;
    }
    // In the window but under the page's sticky header, its focus ring cannot be seen.
    const header = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.closest('main header');
    if (header && !header.contains(e)) return `${name} is under the page's header (top ${Math.round(r.top)})`;
    return null;
  });
}

/**
 * The focused control's tooltip: whether it shows, and its gap to the control (the largest of the
 * four side distances, so a bubble beside the control gives 0 to 6 px and one elsewhere far more).
 */
function focusedTooltip(page) {
  return page.evaluate(() => {
    const tip = document.querySelector('[role=tooltip]');
    if (!tip) return { open: false, shown: false, gap: NaN };
    const at = document.activeElement.getBoundingClientRect();
    const bubble = tip.getBoundingClientRect();
    const gap = Math.max(bubble.x - at.right, at.x - bubble.right, bubble.y - at.bottom, at.y - bubble.bottom);
    return { open: true, shown: getComputedStyle(tip).visibility !== 'hidden', gap: Math.round(gap) };
  });
}

/** Waits until the focused control's tooltip is in the state `check` wants; says where it is otherwise. */
async function expectTooltip(page, what, check) {
  const deadline = Date.now() + 2000;
  for (;;) {
    const tip = await focusedTooltip(page);
    if (check(tip)) return;
    if (Date.now() > deadline) assert.fail(`${what}: the tooltip ${!tip.open ? 'is closed' : tip.shown ? `shows ${tip.gap} px from its trigger` : 'is hidden'}`);
    await page.waitForTimeout(50);
  }
}

const besideTrigger = (tip) => tip.shown && tip.gap >= 0 && tip.gap <= 12;
const hiddenTip = (tip) => tip.open && !tip.shown;

export const tests = [
  {
    name: 'inside the shell the page talks to the injected bridge, never to the preview back end',
    ownNavigation: true,
    async run({ page, url }) {
      const scripts = [];
      page.on('request', (request) => scripts.push(new URL(request.url()).pathname));
      await page.addInitScript(fakeShell, { servicesFail: false });
      await page.goto(url);
      await seeText(page.getByTestId('connection'), 'systemd conectado');
      await card(page, 'nginx.service').waitFor({ timeout });
      assert.ok(!scripts.some((path) => /\/mock-[^/]*\.js$/.test(path)), `preview chunk fetched: ${scripts.join(', ')}`);
      assert.ok(scripts.some((path) => /\/shell-invoke-[^/]*\.js$/.test(path)));

      // A refused action shows the page's own text for the kind.
      await card(page, 'nginx.service').getByRole('switch').click();
      await seeText(toast(page, 'Nginx'), 'Autorización cancelada o denegada.');

      // Events from the back end: a refetch and a tray-run toast.
      const listCalls = () => page.evaluate(() => window.__shellCalls.filter(([cmd]) => cmd === 'list_services').length);
      const before = await listCalls();
      await page.evaluate(() => window.__shellEmit('services-changed', null));
      await page.waitForFunction((n) => window.__shellCalls.filter(([cmd]) => cmd === 'list_services').length > n, before);
      // App and the page both listen; the back end still lists once.
      await page.waitForTimeout(300);
      assert.equal(await listCalls(), before + 1);
      await page.evaluate(() => window.__shellEmit('stack-finished', { stack: 'Web', action: 'start', failed: ['nginx.service'] }));
      await toast(page, 'Stack «Web»: falló nginx.service').waitFor({ timeout });

      // Launch at login goes through the same bridge.
      await page.keyboard.press('Control+4');
      const autostart = page.getByRole('switch', { name: 'Abrir Service Halvern al iniciar sesión' });
      await page.waitForFunction(() => {
        const s = [...document.querySelectorAll('[role=switch]')].find((e) => e.getAttribute('aria-label') === 'Abrir Service Halvern al iniciar sesión');
        return s && !s.disabled && s.getAttribute('aria-checked') === 'true';
      });
      await autostart.click();
      await page.waitForFunction(() => window.__shellCalls.some(([cmd]) => cmd === 'autostart:disable'));
      await page.waitForFunction(() => document.querySelector('[aria-label="Abrir Service Halvern al iniciar sesión"]')?.getAttribute('aria-checked') === 'false');
      const calls = await page.evaluate(() => window.__shellCalls);
      assert.deepEqual(calls.find(([cmd]) => cmd === 'service_action'), ['service_action', { name: 'nginx.service', action: 'stop' }]);
      assert.deepEqual(calls.find(([cmd]) => cmd === 'list_services'), ['list_services', {}]);

      // A plain-text rejection is shown as it stands.
      await page.keyboard.press('Control+3');
      await seeText(page.locator('main'), 'No hay procesos que mostrar');
    },
  },
  {
    name: 'inside the shell a failing service list shows the error and the disconnected line',
    ownNavigation: true,
    async run({ page, url }) {
      await page.addInitScript(fakeShell, { servicesFail: true });
      await page.goto(url);
      await seeText(page.getByTestId('connection'), 'Sin conexión con systemd');
      await seeText(page.locator('main'), 'No se pudieron cargar los servicios');
      await seeText(page.locator('main'), 'No se pudo conectar con systemd');
      await page.getByRole('button', { name: 'Reintentar' }).waitFor({ timeout });
    },
  },
  {
    name: 'a windowed grid keeps a region per group and plays the entry only for new units',
    ownNavigation: true,
    async run({ page, url }) {
      await page.addInitScript(fakeShell, { servicesFail: false, extraServices: 240 });
      await page.goto(url);
      await card(page, 'nginx.service').waitFor({ timeout });
      const shown = () =>
        page.evaluate(() =>
          [...document.querySelectorAll('article[data-unit]')].map((a) => ({
            unit: a.dataset.unit,
            group: a.closest('section')?.getAttribute('aria-labelledby') ?? null,
            category: a.querySelector('p')?.textContent,
            animated: a.getAnimations().length > 0,
          })),
        );
      const first = await shown();
      assert.ok(first.length > 0 && first.length < 60, `${first.length} cards rendered of 241`);
      for (const name of ['Web', 'Bases de datos', 'Entornos de ejecución', 'Contenedores', 'Mensajería', 'Herramientas']) {
        await page.getByRole('region', { name, exact: false }).first().waitFor({ state: 'attached', timeout });
      }

      // Rows that scroll into view long after the list arrived appear as they are.
      await page.waitForTimeout(600);
      await page.evaluate(() => document.getElementById('main').scrollBy(0, 6000));
      await page.waitForFunction((units) => [...document.querySelectorAll('article[data-unit]')].some((a) => !units.includes(a.dataset.unit)), first.map((c) => c.unit));
      const later = await shown();
      assert.deepEqual(later.filter((c) => c.animated), []);
      for (const c of [...first, ...later]) {
        if (c.unit.startsWith('extra-')) assert.equal(c.group, `group-${c.category}`, `${c.unit} outside its group`);
      }

      // A unit that joins the list fades in; the others stay still.
      await page.evaluate(() => document.getElementById('main').scrollTo(0, 0));
      await page.evaluate(() => {
        window.__shellAddService('aaa-new.service', 'web');
        window.__shellEmit('services-changed', null);
      });
      await card(page, 'aaa-new.service').waitFor({ timeout });
      const joined = await shown();
      assert.deepEqual(joined.filter((c) => c.animated).map((c) => c.unit), ['aaa-new.service']);
    },
  },
  {
    name: 'the grid keeps the scroll, the cards and the focus when it turns windowed or plain',
    ownNavigation: true,
    async run({ page, url }) {
      // 241 units: 121 running, 120 stopped; more than 120 cards are windowed.
      await page.addInitScript(fakeShell, { servicesFail: false, extraServices: 240 });
      await page.goto(url);
      await card(page, 'nginx.service').waitFor({ timeout });
      const scrollTop = () => page.evaluate(() => document.getElementById('main').scrollTop);
      const frames = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const filter = (name) => page.getByRole('radiogroup', { name: 'Todos' }).getByRole('radio', { name });
      await page.evaluate(() => (document.getElementById('main').scrollTop = 1500));
      await frames();

      // Windowed to plain (the stopped ones) and back: the page stays where it was.
      await filter(/^Detenidos/).click();
      await page.waitForFunction(() => document.querySelectorAll('article[data-unit]').length === 120);
      await frames();
      assert.equal(await scrollTop(), 1500);
      await filter(/^Todos/).click();
      await page.waitForFunction(() => document.querySelectorAll('article[data-unit]').length < 120);
      await frames();
      assert.equal(await scrollTop(), 1500, 'the windowed grid jumped');

      // Plain again; a card in view has the keyboard focus when a new stopped unit makes the
      // list windowed: the cards that stay are the same nodes, and the focus stays on its switch.
      await filter(/^Detenidos/).click();
      await page.waitForFunction(() => document.querySelectorAll('article[data-unit]').length === 120);
      await frames();
      const focusedUnit = await page.evaluate(() => {
        const main = document.getElementById('main').getBoundingClientRect();
        const inView = [...document.querySelectorAll('article[data-unit]')].find((a) => a.getBoundingClientRect().top > main.top + 100);
        window.__cardNodes = new Map([...document.querySelectorAll('article[data-unit]')].map((a) => [a.dataset.unit, a]));
        window.__focused = inView.querySelector('[role=switch]');
        window.__focused.focus();
        return inView.dataset.unit;
      });
      await page.evaluate(() => {
        window.__shellAddService('aaa-stopped.service', 'web', false);
        window.__shellEmit('services-changed', null);
      });
      // It joins the web group, out of view: the grid turns windowed.
      await page.waitForFunction(() => document.querySelectorAll('article[data-unit]').length < 120, null, { timeout });
      await frames();
      const kept = await page.evaluate(() => ({
        replaced: [...document.querySelectorAll('article[data-unit]')]
          .filter((a) => window.__cardNodes.has(a.dataset.unit) && window.__cardNodes.get(a.dataset.unit) !== a)
          .map((a) => a.dataset.unit),
        focus: document.activeElement === window.__focused,
      }));
      assert.deepEqual(kept.replaced, [], 'cards were mounted again');
      assert.equal(kept.focus, true, `the focus left ${focusedUnit}`);
      assert.equal(await scrollTop(), 1500);

      // Scrolled far from the focused card, the windowed grid keeps it, and the focus with it.
      await page.evaluate(() => {
        const main = document.getElementById('main');
        window.__focusedTop = window.__focused.closest('article').getBoundingClientRect().top + main.scrollTop;
        main.scrollBy(0, 6000);
      });
      // The rows in view have moved on, far below the focused card: near it stay only the cards
      // Tab and Shift+Tab reach from it, and the list's first card.
      await page.waitForFunction((unit) => {
        const main = document.getElementById('main');
        const others = [...document.querySelectorAll('article[data-unit]')].filter((a) => a.dataset.unit !== unit);
        return others.filter((a) => a.getBoundingClientRect().top + main.scrollTop <= window.__focusedTop + 3000).length <= 3;
      }, focusedUnit, { timeout });
      await frames();
      assert.equal(await page.evaluate(() => document.activeElement === window.__focused), true, 'the focus fell to the page');
    },
  },
  {
    name: 'Tab and Shift+Tab go through every card of the windowed grid in list order, at any window height and from a card scrolled away',
    ownNavigation: true,
    async run({ page, url }) {
      // 126 units in six groups of about 21: windowed, and at most heights the next group lies beyond the rows kept.
      const extra = 125;
      await page.addInitScript(fakeShell, { servicesFail: false, extraServices: extra });
      await page.goto(url);
      await card(page, 'nginx.service').waitFor({ timeout });
      const categories = ['web', 'database', 'runtime', 'containers', 'messaging', 'tools'];
      const units = [['nginx.service', 'Nginx', 'web'], ...Array.from({ length: extra }, (_, i) => [`extra-${String(i).padStart(3, '0')}.service`, `Extra ${i}`, categories[i % 6]])];
      // Every card's controls in the page's order, group by group.
      const stops = categories.flatMap((category) =>
        units
          .filter(([, , c]) => c === category)
          .flatMap(([unit, name]) => ['Detalles', `Más acciones para ${name}`, 'Arranca con el sistema', `Encender o apagar ${name}`].map((label) => `${unit} ${label}`)),
      );
      // The focused control, and whether its card is whole in the main area, below the sticky header.
      const focused = () =>
        page.evaluate(() => {
          const active = document.activeElement;
          const article = active?.closest('article[data-unit]');
          if (!article) return { stop: `${active?.tagName} outside the cards`, inCard: false };
          const main = document.getElementById('main').getBoundingClientRect();
          const header = document.querySelector('#main header').getBoundingClientRect();
          const box = article.getBoundingClientRect();
          return { stop: `${article.dataset.unit} ${active.getAttribute('aria-label')}`, inCard: true, inView: box.top >= header.bottom - 0.5 && box.bottom <= main.bottom + 0.5 };
        });
      const walk = async (key, count) => {
        const seen = [await focused()];
        // Until the last card's control, or the first press that leaves the cards.
        while (seen.length <= count && seen.at(-1).inCard) {
          await page.keyboard.press(key);
          seen.push(await focused());
        }
        return seen;
      };
      for (const height of [520, 800, 1200, 2400]) {
        await page.setViewportSize({ width: 1280, height });
        await page.evaluate(() => document.getElementById('main').scrollTo(0, 0));
        await card(page, 'nginx.service').getByRole('button', { name: 'Detalles' }).focus();
        for (const [key, expected] of [['Tab', stops], ['Shift+Tab', [...stops].reverse()]]) {
          const seen = await walk(key, expected.length - 1);
          const wrong = seen.findIndex((s, i) => s.stop !== expected[i]);
          assert.equal(wrong, -1, `${key} at ${height} px: after ${seen[wrong - 1]?.stop} came ${seen[wrong]?.stop}, not ${expected[wrong]}`);
          assert.equal(seen.length, expected.length, `${key} at ${height} px`);
          assert.deepEqual(seen.filter((s) => !s.inView).map((s) => s.stop), [], `${key} at ${height} px: cards out of view`);
        }
      }

      // Tab and Shift+Tab from a card, or into the grid, to a card far out of view.
      await page.setViewportSize({ width: 1280, height: 800 });
      const scrollMain = (to) =>
        to === 'group edge'
          ? page.locator('#group-database').evaluate((heading) => heading.scrollIntoView({ block: 'center' }))
          : page.evaluate((top) => document.getElementById('main').scrollTo(0, top), to === 'end' ? 1e6 : 0);
      const errorToast = async () => {
        await card(page, 'nginx.service').getByRole('switch').click();
        // The switch keeps the focus, and the toasts would give it back there when left: this
        // case is the way into the grid from after it.
        await page.evaluate(() => document.activeElement.blur());
        return toast(page, 'Nginx');
      };
      for (const [from, focusAt, control, scrollTo, key, next] of [
        // A focused card scrolled away reaches the cards before and after it, across the first two groups' edge.
        ['extra-001 scrolled away', 'group edge', () => card(page, 'extra-001.service').getByRole('button', { name: 'Detalles' }), 'end', 'Shift+Tab', 'extra-120.service Encender o apagar Extra 120'],
        ['extra-120 scrolled away', 'group edge', () => card(page, 'extra-120.service').getByRole('switch'), 'end', 'Tab', 'extra-001.service Detalles'],
        // Into the grid from the controls before and after it: its first and last cards.
        ['the status filter', 'end', () => page.getByRole('radiogroup', { name: 'Todos' }).getByRole('radio', { name: /^Todos/ }), 'end', 'Tab', 'nginx.service Detalles'],
        ['a toast', 'start', errorToast, 'start', 'Shift+Tab', 'extra-119.service Encender o apagar Extra 119'],
      ]) {
        await scrollMain(focusAt);
        await (await control()).focus();
        await scrollMain(scrollTo);
        // The grid has moved on: a card near neither end nor the focus has left the page.
        await card(page, 'extra-013.service').waitFor({ state: 'detached', timeout });
        await page.keyboard.press(key);
        assert.deepEqual(await focused(), { stop: next, inCard: true, inView: true }, `${key} from ${from}`);
      }
    },
  },
  {
    name: 'a focused card scrolled away keeps the focus while the window is in the background',
    ownNavigation: true,
    async run({ page, url }) {
      await page.addInitScript(fakeShell, { servicesFail: false, extraServices: 240 });
      await page.goto(url);
      const toggle = card(page, 'extra-006.service').getByRole('switch');
      await toggle.focus();
      await page.evaluate(() => document.getElementById('main').scrollBy(0, 6000));
      await card(page, 'extra-024.service').waitFor({ state: 'detached', timeout });
      // Another window comes to the front: what the page then gets (the browser under test keeps
      // every page focused, so the events are sent here as a desktop sends them).
      await page.evaluate(async () => {
        const active = document.activeElement;
        document.hasFocus = () => false;
        active.dispatchEvent(new FocusEvent('blur', { relatedTarget: null }));
        active.dispatchEvent(new FocusEvent('focusout', { bubbles: true, relatedTarget: null }));
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
        delete document.hasFocus;
      });
      assert.equal(await page.evaluate(() => document.querySelector('article[data-unit="extra-006.service"] [role=switch]') === document.activeElement), true, 'the focus fell to the page');
    },
  },
  {
    name: 'a card whose menu is open stays with its menu while the windowed grid scrolls, and Escape returns the focus to it',
    ownNavigation: true,
    async run({ page, url }) {
      await page.addInitScript(fakeShell, { servicesFail: false, extraServices: 240 });
      await page.goto(url);
      // A card in the first row, neither the list's first card nor next to it.
      const trigger = card(page, 'extra-006.service').getByRole('button', { name: 'Más acciones para Extra 6' });
      await trigger.waitFor({ timeout });
      const menu = page.getByRole('menu');
      for (const [opener, open] of [
        ['pointer', () => trigger.click()],
        ['keyboard', async () => {
          await trigger.focus();
          await page.keyboard.press('Enter');
        }],
      ]) {
        await page.evaluate(() => document.getElementById('main').scrollTo(0, 0));
        await open();
        await menu.waitFor({ timeout });
        await page.waitForFunction(() => document.activeElement?.closest('[role=menu]') !== null, null, { timeout });
        await page.evaluate(() => document.getElementById('main').scrollBy(0, 6000));
        // The rows around the card have left the page.
        await card(page, 'extra-024.service').waitFor({ state: 'detached', timeout });
        assert.equal(await menu.isVisible(), true, `opened by ${opener}: the menu closed`);
        assert.equal(await card(page, 'extra-006.service').count(), 1, `opened by ${opener}: the card left the page`);
        assert.equal(await page.evaluate(() => document.activeElement?.closest('[role=menu]') !== null), true, `opened by ${opener}: the focus left the menu`);
        await page.keyboard.press('Escape');
        await menu.waitFor({ state: 'detached', timeout });
        // The menu hands the focus back just after it has gone.
        await page.waitForFunction((el) => el === document.activeElement, await trigger.elementHandle(), { timeout }).catch(() => {});
        assert.equal(await trigger.evaluate((el) => el === document.activeElement), true, `opened by ${opener}: the focus did not return to the trigger`);
      }
    },
  },
  {
    name: 'the boot mark shows its tooltip on hover and on keyboard focus',
    async run({ page }) {
      const mark = card(page, 'nginx.service').getByRole('img', { name: 'Arranca con el sistema' });
      await mark.hover({ position: { x: 2, y: 2 } });
      await page.getByRole('tooltip', { name: 'Arranca con el sistema' }).waitFor({ timeout });
      // A hand on a mouse moves in small steps.
      await mark.hover({ position: { x: 4, y: 4 } });
      await page.mouse.move(0, 0, { steps: 8 });
      await page.getByRole('tooltip').waitFor({ state: 'detached', timeout });
      // By keyboard: Tab from the card's menu button reaches the mark.
      const php = card(page, 'php8.4-fpm.service');
      await php.scrollIntoViewIfNeeded();
      await php.getByRole('button', { name: 'Más acciones para PHP 8.4 FPM' }).focus();
      await page.keyboard.press('Tab');
      const other = php.getByRole('img', { name: 'Arranca con el sistema' });
      await page.getByRole('tooltip', { name: 'Arranca con el sistema' }).waitFor({ timeout });
      assert.equal(await other.evaluate((el) => el === document.activeElement), true);
    },
  },
  {
    name: 'a tooltip opened by the keyboard moves along when reaching its trigger scrolls the page',
    async run({ page }) {
      const nginx = card(page, 'nginx.service');
      const mark = nginx.getByRole('img', { name: 'Arranca con el sistema' });
      // The stack suggestion unfolds above the cards as the page starts: wait until they stay put.
      await nginx.evaluate((article) => new Promise((done) => {
        let last, still = 0;
        const step = () => {
          const top = article.getBoundingClientRect().top;
          still = top === last ? still + 1 : 0;
          last = top;
          if (still >= 10) done(); else requestAnimationFrame(step);
        };
        step();
      }));
      await nginx.getByRole('button', { name: 'Más acciones para Nginx' }).focus();
      // The card's top under the sticky header: the mark reached by Tab brings the card whole into view.
      await nginx.evaluate((article) => {
        const main = document.getElementById('main');
        const header = main.querySelector('header').getBoundingClientRect();
        main.scrollTop += article.getBoundingClientRect().top - header.bottom + 24;
      });
      const scrolled = await page.evaluate(() => document.getElementById('main').scrollTop);
      await page.keyboard.press('Tab');
      await page.waitForFunction((before) => document.getElementById('main').scrollTop !== before, scrolled, { timeout });
      const tip = page.getByRole('tooltip', { name: 'Arranca con el sistema' });
      await tip.waitFor({ timeout });
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      assert.equal(await tip.isVisible(), true, 'the scroll closed the tooltip');
      // Still beside its trigger, where the trigger is now.
      const [at, bubble] = [await mark.boundingBox(), await tip.boundingBox()];
      const gap = Math.max(bubble.x - (at.x + at.width), at.x - (bubble.x + bubble.width), bubble.y - (at.y + at.height), at.y - (bubble.y + bubble.height));
      assert.ok(gap >= 0 && gap <= 12, `the bubble is ${gap} px from its trigger`);
    },
  },
  {
    name: 'a keyboard-opened tooltip hides while its trigger is under the sticky header or out of view, and comes back beside it',
    async run({ page }) {
      const nginx = card(page, 'nginx.service');
      await nginx.getByRole('button', { name: 'Más acciones para Nginx' }).focus();
      await page.keyboard.press('Tab');
      await page.getByRole('tooltip', { name: 'Arranca con el sistema' }).waitFor({ timeout });
      const scrollMarkTo = (where) =>
        page.evaluate((where) => {
          const main = document.getElementById('main');
          const header = main.querySelector('header').getBoundingClientRect();
          const mark = document.activeElement.getBoundingClientRect();
          const targets = { underHeader: header.top + header.height / 2, inView: (header.bottom + innerHeight) / 2, outOfView: -400 };
          main.scrollTop += mark.top + mark.height / 2 - targets[where];
        }, where);
      await scrollMarkTo('inView');
      await expectTooltip(page, 'in view', besideTrigger);

      await scrollMarkTo('underHeader');
      await expectTooltip(page, 'under the sticky header', hiddenTip);
      // The search field in the header takes a click where the bubble would have been.
      const search = page.getByRole('searchbox', { name: 'Buscar' });
      const field = await search.boundingBox();
      await page.mouse.click(field.x + field.width / 2, field.y + field.height / 2);
      await expectFocus(page, search, 'a click on the search field');

      await nginx.getByRole('button', { name: 'Más acciones para Nginx' }).focus();
      await page.keyboard.press('Tab');
      await scrollMarkTo('outOfView');
      await expectTooltip(page, 'out of view', hiddenTip);
      await scrollMarkTo('inView');
      await expectTooltip(page, 'back in view', besideTrigger);
      await page.setViewportSize({ width: 900, height: 640 });
      await expectTooltip(page, 'after a resize', besideTrigger);
    },
  },
  {
    name: 'a focused row\'s terminate tooltip stays beside its button while polls move the row, and hides while the row is out of view',
    ownNavigation: true,
    async run({ page, url }) {
      const pids = await processesInOrder(page, url, 80);
      await page.getByRole('columnheader', { name: 'Memoria' }).focus();
      await page.keyboard.press('Tab');
      for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
      assert.equal(await focusedRow(page), 2003);
      await page.getByRole('tooltip', { name: 'Terminar' }).waitFor({ timeout });
      await expectTooltip(page, 'before any poll', besideTrigger);
      const at = (index) => {
        const rest = pids.filter((pid) => pid !== 2003);
        return [...rest.slice(0, index), 2003, ...rest.slice(index)];
      };
      for (const [index, inView] of [[0, true], [6, true], [70, false], [1, true], [40, false], [5, true]]) {
        await pollInOrder(page, at(index));
        await expectTooltip(page, `the row moved to place ${index + 1}`, inView ? besideTrigger : hiddenTip);
      }
      // Scrolling the list moves the row under the column headers and out: the bubble goes with it.
      const scroller = await page.evaluate(() => {
        const row = document.activeElement.closest('[role=row]');
        let box = row.parentElement;
        while (box && getComputedStyle(box).overflowY !== 'auto' && getComputedStyle(box).overflowY !== 'scroll') box = box.parentElement;
        box.scrollTop += row.getBoundingClientRect().bottom - box.getBoundingClientRect().top + 10;
        return box.scrollTop;
      });
      assert.ok(scroller > 0, 'the list did not scroll');
      await expectTooltip(page, 'the list scrolled the row out', hiddenTip);
    },
  },
  {
    name: 'a stack run in progress still shows, and cannot be sent again, after the stacks page is left and shown again',
    ownNavigation: true,
    async run({ page, url }) {
      const slow = { id: 'lenta', name: 'Lenta', color: '#6366f1', units: ['nginx.service', 'extra-001.service'], startOnLaunch: false };
      await page.addInitScript(fakeShell, { servicesFail: false, extraServices: 2, holdActions: true, stacks: [slow] });
      await page.goto(url);
      await page.locator('article[data-unit]').first().waitFor({ timeout });
      await page.keyboard.press('Control+2');
      const stack = page.locator('article[data-stack="lenta"]');
      const start = stack.getByRole('button', { name: 'Iniciar todo' });
      const stop = stack.getByRole('button', { name: 'Detener todo' });
      await start.click();
      await page.keyboard.press('Control+1');
      await heading(page, 'Servicios');
      await page.keyboard.press('Control+2');
      await start.waitFor({ timeout });
      assert.equal(await start.isDisabled(), true, 'start-all is offered again');
      assert.equal(await stop.isDisabled(), true, 'stop-all is offered');
      assert.equal(await start.locator('.animate-spin').count(), 1, 'start-all shows no spinner');
      // Busy but focusable, they look disabled all the same.
      const faded = (button) => button.evaluate((element) => getComputedStyle(element).opacity);
      assert.deepEqual([await faded(start), await faded(stop)], ['0.5', '0.5'], 'busy buttons look disabled');
      await start.dispatchEvent('click');
      await page.evaluate(() => window.__shellReleaseActions());
      await toast(page, 'Stack «Lenta» iniciado').waitFor({ timeout });
      await page.waitForTimeout(500);
      assert.equal(await page.locator('[data-sonner-toast]').filter({ hasText: 'Stack «Lenta» iniciado' }).count(), 1);
      assert.deepEqual(await page.evaluate(() => window.__shellCalls.filter(([cmd]) => cmd === 'run_stack')), [['run_stack', { id: 'lenta', action: 'start' }]]);
    },
  },
  {
    name: 'a stack name holds 40 characters as the reader counts them, emoji and flags too',
    async run({ page }) {
      await page.keyboard.press('Control+2');
      await page.getByRole('button', { name: 'Nuevo stack' }).first().click();
      const name = page.getByRole('dialog').getByRole('textbox', { name: 'Nombre' });
      for (const [character, typed] of [['n', 45], ['😀', 45], ['🇪🇸', 41]]) {
        await name.fill('');
        await name.pressSequentially(character.repeat(typed));
        assert.equal(await name.inputValue(), character.repeat(40), `typing ${typed} × ${character}`);
      }
    },
  },
  {
    name: 'a tooltip stays open while the pointer moves onto it, and closes when it leaves both',
    async run({ page }) {
      const mark = card(page, 'nginx.service').getByRole('img', { name: 'Arranca con el sistema' });
      await mark.hover();
      const tip = page.getByRole('tooltip', { name: 'Arranca con el sistema' });
      await tip.waitFor({ timeout });
      const from = await mark.boundingBox();
      const to = await tip.boundingBox();
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 6 });
      await page.waitForTimeout(300);
      assert.equal(await tip.isVisible(), true, 'the tooltip closed under the pointer');
      await page.mouse.move(to.x + to.width / 2, to.y - 40, { steps: 4 });
      await tip.waitFor({ state: 'detached', timeout });
    },
  },
  {
    name: 'Escape on a control showing its tooltip closes the tooltip alone; the next one closes the sheet',
    ownNavigation: true,
    async run({ page, url }) {
      // The shell's user cannot read the journal, so the sheet offers the command to copy.
      await page.addInitScript(fakeShell, { servicesFail: false });
      await page.goto(url);
      await card(page, 'nginx.service').getByRole('button', { name: 'Detalles' }).focus();
      await page.keyboard.press('Enter');
      const sheet = page.getByRole('dialog', { name: 'nginx.service' });
      const copy = sheet.getByRole('button', { name: 'Copiar' });
      await copy.waitFor({ timeout });
      const copyFocused = () => copy.evaluate((el) => el === document.activeElement);
      for (let i = 0; i < 20 && !(await copyFocused()); i++) await page.keyboard.press('Tab');
      await page.getByRole('tooltip', { name: 'Copiar' }).waitFor({ timeout });

      await page.keyboard.press('Escape');
      await page.getByRole('tooltip').waitFor({ state: 'detached', timeout });
      await page.waitForTimeout(300);
      assert.equal(await sheet.isVisible(), true, 'the sheet closed with the tooltip');
      assert.equal(await copyFocused(), true, 'the focus left the copy button');

      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached', timeout });
    },
  },
  {
    name: 'a row\'s terminate tooltip leaves the row above free: a click on its button opens its dialog',
    async run({ page }) {
      await page.keyboard.press('Control+3');
      // By pid, so no poll reorders the rows meanwhile.
      await page.getByRole('columnheader', { name: 'PID' }).click();
      await page.locator('[role=row][data-pid]').nth(4).waitFor({ timeout });
      const [upper, lower] = await page.evaluate(() =>
        [...document.querySelectorAll('[role=row][data-pid]')]
          .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
          .slice(2, 4)
          .map((row) => ({ pid: row.dataset.pid, name: row.querySelector('p').textContent })),
      );
      const button = (row) => page.locator(`[role=row][data-pid="${row.pid}"]`).getByRole('button');
      const from = await button(lower).boundingBox();
      await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
      await page.getByRole('tooltip', { name: 'Terminar' }).waitFor({ timeout });
      // Up to the lower part of the button above, as a hand moves, and a click there.
      const to = await button(upper).boundingBox();
      await page.mouse.move(to.x + to.width / 2, to.y + to.height - 5, { steps: 6 });
      await page.mouse.down();
      await page.mouse.up();
      await page.getByRole('dialog', { name: `¿Terminar «${upper.name}» (PID ${upper.pid})?` }).waitFor({ timeout });
    },
  },
  {
    name: 'a hovered tooltip holds the pointer over itself and the gap to its trigger only',
    async run({ page }) {
      await page.keyboard.press('Control+3');
      await page.getByRole('columnheader', { name: 'PID' }).click();
      const trigger = page.locator('[role=row][data-pid]').nth(3).getByRole('button');
      await trigger.hover();
      const tip = page.getByRole('tooltip', { name: 'Terminar' });
      await tip.waitFor({ timeout });
      // Through the gap onto the bubble: it stays.
      const box = await trigger.boundingBox();
      const bubble = await tip.boundingBox();
      assert.ok(bubble.x + bubble.width <= box.x, `the bubble is not to the left of the button: ${JSON.stringify({ box, bubble })}`);
      await page.mouse.move(bubble.x + bubble.width / 2, bubble.y + bubble.height / 2, { steps: 6 });
      await page.waitForTimeout(300);
      assert.equal(await tip.isVisible(), true, 'the tooltip closed on the way to it');
      // Just above it, where nothing of it is drawn: it goes.
      await page.mouse.move(bubble.x + bubble.width / 2, bubble.y - 3, { steps: 2 });
      await tip.waitFor({ state: 'detached', timeout });
    },
  },
  {
    name: 'Escape typed in the search while a hovered mark shows its tooltip closes the tooltip and clears the search',
    async run({ page }) {
      await page.keyboard.press('Control+k');
      await page.keyboard.type('nginx');
      const search = page.getByRole('searchbox', { name: 'Buscar' });
      await page.waitForFunction(() => document.querySelectorAll('article[data-unit]').length === 1);
      await card(page, 'nginx.service').getByRole('img', { name: 'Arranca con el sistema' }).hover();
      await page.getByRole('tooltip', { name: 'Arranca con el sistema' }).waitFor({ timeout });
      await page.keyboard.press('Escape');
      await page.getByRole('tooltip').waitFor({ state: 'detached', timeout });
      await page.waitForFunction(() => document.querySelectorAll('article[data-unit]').length > 1, null, { timeout });
      assert.equal(await search.inputValue(), '');
      assert.equal(await search.evaluate((el) => el === document.activeElement), false, 'the search kept the focus');
    },
  },
  {
    name: 'Escape in a card menu opened from the keyboard closes it while another card\'s mark shows its tooltip',
    async run({ page }) {
      const menuButton = card(page, 'nginx.service').getByRole('button', { name: 'Más acciones para Nginx' });
      await menuButton.focus();
      await page.keyboard.press('Enter');
      const menu = page.getByRole('menu');
      await menu.waitFor({ timeout });
      await card(page, 'php8.4-fpm.service').getByRole('img', { name: 'Arranca con el sistema' }).hover();
      await page.getByRole('tooltip', { name: 'Arranca con el sistema' }).waitFor({ timeout });
      assert.equal(await menu.isVisible(), true);
      await page.keyboard.press('Escape');
      await page.getByRole('tooltip').waitFor({ state: 'detached', timeout });
      await menu.waitFor({ state: 'detached', timeout });
      // Escape given back to the menu returns the focus to its button.
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Más acciones para Nginx', null, { timeout });
    },
  },
  {
    name: 'the card menu opened by Enter or Space focuses its first enabled item, the first time too',
    ownNavigation: true,
    async run({ page, url }) {
      await page.addInitScript(fakeShell, { servicesFail: false, masked: true });
      await page.goto(url);
      await card(page, 'masked.service').waitFor({ timeout });
      // Each card's first opening mounts its menu; the second goes through the mounted one.
      for (const [unit, name, key, item] of [
        ['nginx.service', 'Nginx', 'Enter', 'Detener'],
        ['nginx.service', 'Nginx', 'Enter', 'Detener'],
        ['masked.service', 'Masked', ' ', 'Iniciar con el sistema'],
        ['masked.service', 'Masked', ' ', 'Iniciar con el sistema'],
      ]) {
        const trigger = card(page, unit).getByRole('button', { name: `Más acciones para ${name}` });
        await trigger.focus();
        await page.keyboard.press(key === ' ' ? 'Space' : key);
        const menu = page.getByRole('menu');
        await menu.waitFor({ timeout });
        const focused = () => page.evaluate(() => `${document.activeElement?.getAttribute('role')}: ${document.activeElement?.textContent}`);
        await page.waitForFunction((text) => document.activeElement?.textContent === text, item, { timeout }).catch(() => {});
        assert.equal(await focused(), `menuitem: ${item}`, `${unit}, ${JSON.stringify(key)}`);
        await page.keyboard.press('Escape');
        await menu.waitFor({ state: 'detached', timeout });
        // The closed menu gives the focus back a moment later; the next opening waits for it, or
        // that late return would take the focus out of the new menu and close it.
        await page.waitForFunction((label) => document.activeElement?.getAttribute('aria-label') === label, `Más acciones para ${name}`, { timeout });
      }
    },
  },
  {
    name: 'a closed details sheet gives the focus back to what opened it, or to the menu button when that was a menu item',
    ownNavigation: true,
    async run({ page, url }) {
      await page.addInitScript(fakeShell, { servicesFail: false });
      await page.goto(url);
      const nginx = card(page, 'nginx.service');
      await nginx.waitFor({ timeout });
      const details = nginx.getByRole('button', { name: 'Detalles' });
      const menuButton = nginx.getByRole('button', { name: 'Más acciones para Nginx' });
      const sheet = page.getByRole('dialog', { name: 'nginx.service' });
      const fromMenu = async (how) => {
        if (how === 'keyboard') {
          await menuButton.focus();
          await page.keyboard.press('Enter');
          await page.getByRole('menuitem', { name: 'Detalles' }).focus();
          await page.keyboard.press('Enter');
        } else {
          await menuButton.click();
          await page.getByRole('menuitem', { name: 'Detalles' }).click();
        }
      };
      for (const [opener, open, close, expected] of [
        ['the details button, by Enter', () => details.focus().then(() => page.keyboard.press('Enter')), 'Escape', details],
        ['the details button, by click', () => details.click(), 'close button', details],
        ['the menu\'s details item, by keyboard', () => fromMenu('keyboard'), 'Escape', menuButton],
        ['the menu\'s details item, by pointer', () => fromMenu('pointer'), 'close button', menuButton],
      ]) {
        await open();
        await sheet.waitFor({ timeout });
        await closeDialog(page, sheet, close);
        await expectFocus(page, expected, `${opener}, closed by ${close}`);
      }
      // The next Tab goes on from the card, not from the sidebar.
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.closest('article')?.dataset.unit), 'nginx.service');
    },
  },
  {
    name: 'a closed stack editor or delete confirmation gives the focus back to its opener, or to a neighbour once the stack is gone',
    ownNavigation: true,
    async run({ page, url }) {
      const stack = (id, name) => ({ id, name, color: '#6366f1', units: ['nginx.service'], startOnLaunch: false });
      await page.addInitScript(fakeShell, { servicesFail: false, stacks: [stack('web', 'Web'), stack('db', 'Datos'), stack('ops', 'Ops')] });
      await page.goto(url);
      await card(page, 'nginx.service').waitFor({ timeout });
      await page.keyboard.press('Control+2');
      await heading(page, 'Stacks');
      const newStack = page.getByRole('button', { name: 'Nuevo stack' }).first();
      const menuButton = (id) => page.locator(`article[data-stack="${id}"]`).getByRole('button', { name: 'Editar' });
      const fromMenu = (id, item) => async () => {
        await menuButton(id).focus();
        await page.keyboard.press('Enter');
        await page.getByRole('menuitem', { name: item }).focus();
        await page.keyboard.press('Enter');
      };
      const byEnter = (locator) => () => locator.focus().then(() => page.keyboard.press('Enter'));
      const editor = page.getByRole('dialog', { name: /stack$/ });
      const confirm = page.getByRole('dialog', { name: 'Eliminar' });
      const fillNew = async () => {
        await editor.getByRole('textbox').first().fill('Nueva');
        await editor.getByTestId('editor-candidates').getByRole('button', { name: /Nginx/ }).click();
      };
      for (const [opener, open, dialog, close, expected] of [
        ['"Nuevo stack"', byEnter(newStack), editor, 'Escape', newStack],
        ['"Nuevo stack"', () => newStack.click(), editor, 'Cancelar', newStack],
        ['"Nuevo stack"', byEnter(newStack), editor, fillNew, newStack],
        ['the edit item of Web\'s menu', fromMenu('web', 'Editar'), editor, 'Escape', menuButton('web')],
        ['the edit item of Web\'s menu', fromMenu('web', 'Editar'), editor, 'Guardar', menuButton('web')],
        ['the delete item of Web\'s menu', fromMenu('web', 'Eliminar'), confirm, 'Cancelar', menuButton('web')],
        ['the delete item of Web\'s menu', fromMenu('web', 'Eliminar'), confirm, 'close button', menuButton('web')],
        // The card is gone with its menu: the next card, else the one before, else "Nuevo stack".
        ['the delete item of Web\'s menu', fromMenu('web', 'Eliminar'), confirm, 'Eliminar', menuButton('db')],
        ['the delete item of the last card\'s menu', fromMenu('nueva', 'Eliminar'), confirm, 'Eliminar', menuButton('ops')],
        ['the delete item of Ops\' menu', fromMenu('ops', 'Eliminar'), confirm, 'Eliminar', menuButton('db')],
        ['the delete item of the only card\'s menu', fromMenu('db', 'Eliminar'), confirm, 'Eliminar', newStack],
      ]) {
        await open();
        await dialog.waitFor({ timeout });
        if (typeof close === 'function') {
          await close();
          await dialog.getByRole('button', { name: 'Guardar' }).click();
        } else {
          await closeDialog(page, dialog, close);
        }
        await expectFocus(page, expected, `${opener}, closed by ${typeof close === 'function' ? 'Guardar' : close}`);
      }
    },
  },
  {
    name: 'a closed terminate dialog gives the focus back to the same row button, also after polls moved the row',
    async run({ page }) {
      await page.keyboard.press('Control+3');
      const row = page.locator('[role=row][data-pid="1259"]');
      await row.waitFor({ timeout });
      const terminate = row.getByRole('button', { name: 'Terminar firefox' });
      const dialog = page.getByRole('dialog', { name: '¿Terminar «firefox» (PID 1259)?' });
      for (const [open, close] of [
        [() => terminate.focus().then(() => page.keyboard.press('Enter')), 'Escape'],
        [() => row.hover().then(() => terminate.click()), 'Cancelar'],
      ]) {
        await page.evaluate(() => (window.__opener = document.querySelector('[role=row][data-pid="1259"] button')));
        await open();
        await dialog.waitFor({ timeout });
        // A poll while it is open: the preview's CPU figures move the rows.
        await page.waitForTimeout(2500);
        await closeDialog(page, dialog, close);
        await expectFocus(page, terminate, `closed by ${close}`);
        assert.equal(await page.evaluate(() => document.activeElement === window.__opener), true, 'the focus went to another node');
      }
    },
  },
  {
    name: 'toasts over the open details sheet take clicks and keys, and their logs button switches the sheet',
    ownNavigation: true,
    async run({ page, url }) {
      const jobFailed = { kind: 'jobFailed', message: 'failed' };
      await page.addInitScript(fakeShell, { servicesFail: false, extraServices: 2, actionError: jobFailed, holdActions: true });
      await page.goto(url);
      // Two actions wait in the back end while another unit's sheet opens; then both fail.
      for (const unit of ['extra-000.service', 'extra-001.service']) await card(page, unit).getByRole('switch').click();
      await card(page, 'nginx.service').getByRole('button', { name: 'Detalles' }).click();
      const sheetOf = (unit) => page.getByRole('dialog', { name: unit });
      await sheetOf('nginx.service').waitFor({ timeout });
      await page.evaluate(() => window.__shellReleaseActions());
      const failures = page.locator('[data-sonner-toast]').filter({ has: page.getByRole('button', { name: 'Ver registros' }) });
      await page.waitForFunction(() => document.querySelectorAll('[data-sonner-toast][data-mounted=true]').length === 2, null, { timeout });
      const inSheet = () => page.evaluate(() => document.activeElement?.closest('[role=dialog]') != null);
      const inToasts = () => page.evaluate(() => document.activeElement?.closest('[data-sonner-toaster]') != null);

      // What is under the front toast is the toast, not the sheet beneath it.
      const front = page.locator('[data-sonner-toast][data-front=true]');
      await front.waitFor({ timeout });
      // Once it has slid in.
      await front.evaluate((toast) => Promise.all(toast.getAnimations().map((a) => a.finished)));
      const hit = await front.evaluate((toast) => {
        const box = toast.getBoundingClientRect();
        const there = document.elementFromPoint(box.left + 12, box.top + box.height / 2);
        return toast.contains(there) || (there?.closest('[role=dialog]') ? 'the sheet' : there?.tagName);
      });
      assert.equal(hit, true, `a pointer on the toast reaches what is beneath it: ${hit}`);

      // The region's shortcut moves the focus into the toasts; Escape there leaves the sheet open
      // and gives the focus back to it.
      await page.keyboard.press('Alt+KeyT');
      await page.waitForFunction(() => document.activeElement?.closest('[data-sonner-toaster]') !== null, null, { timeout: 3000 }).catch(() => {});
      assert.equal(await inToasts(), true, `the shortcut left the focus on ${await describeFocus(page)}`);
      await page.keyboard.press('Escape');
      await page.waitForTimeout(300);
      assert.equal(await sheetOf('nginx.service').isVisible(), true, 'Escape in the toasts closed the sheet');
      assert.equal(await inSheet(), true, `Escape in the toasts left the focus on ${await describeFocus(page)}`);

      // By keyboard: the shortcut, Tab to a logs button, Enter.
      await page.keyboard.press('Alt+KeyT');
      // The title of the toast whose logs button has the focus.
      const onLogsButton = () =>
        page.evaluate(() => {
          const e = document.activeElement;
          return e?.textContent === 'Ver registros' && e.closest('[data-sonner-toast]').querySelector('[data-title]').textContent;
        });
      for (let i = 0; i < 8 && !(await onLogsButton()); i++) await page.keyboard.press('Tab');
      const chosen = await onLogsButton();
      assert.ok(chosen, `Tab never reached a logs button; the focus is on ${await describeFocus(page)}`);
      // The page's focus ring, which shows on any toast colour.
      const ring = await page.evaluate(() => {
        const style = getComputedStyle(document.activeElement);
        return `${style.outlineStyle} ${style.outlineWidth}`;
      });
      assert.equal(ring, 'solid 2px', 'the focused logs button shows no focus ring');
      const [first, second] = chosen === 'Extra 0' ? ['extra-000.service', 'extra-001.service'] : ['extra-001.service', 'extra-000.service'];
      await page.keyboard.press('Enter');
      await sheetOf(first).waitFor({ timeout });
      await failures.filter({ hasText: chosen }).waitFor({ state: 'detached', timeout });
      await page.waitForFunction(() => document.activeElement?.closest('[role=dialog]') !== null, null, { timeout: 3000 }).catch(() => {});
      assert.equal(await inSheet(), true, `the used toast left the focus on ${await describeFocus(page)}`);

      // By pointer: the other toast's logs button.
      await failures.getByRole('button', { name: 'Ver registros' }).click();
      await sheetOf(second).waitFor({ timeout });
      await failures.waitFor({ state: 'detached', timeout });

      // A toast's close button closes the toast alone.
      await sheetOf(second).getByRole('button', { name: 'Iniciar' }).click();
      const panelFailure = page.locator('[data-sonner-toast]').filter({ hasText: 'El servicio no pudo completar la operación' });
      await panelFailure.waitFor({ timeout });
      await panelFailure.getByRole('button', { name: 'Cerrar' }).click();
      await panelFailure.waitFor({ state: 'detached', timeout });
      await page.waitForTimeout(300);
      assert.equal(await sheetOf(second).isVisible(), true, 'the toast\'s close button closed the sheet');
    },
  },
  {
    name: 'a toast\'s logs button or retry brings back the services page it came from',
    // The blocked fetch of the sheet's code, and React's report of the failure it caught.
    expectedConsoleErrors: [/Failed to load resource/, /dynamically imported module/],
    ownNavigation: true,
    async run({ page, url }) {
      let blocked = true;
      await page.route(/\/assets\/DetailsSheet-[\w-]+\.js$/, (route) => (blocked ? route.abort() : route.continue()));
      await page.addInitScript(fakeShell, { servicesFail: false, extraServices: 2, actionError: { kind: 'jobFailed', message: 'failed' }, holdActions: true });
      await page.goto(url);
      await card(page, 'nginx.service').waitFor({ timeout });
      const leave = async () => {
        await page.keyboard.press('Control+2');
        await heading(page, 'Stacks');
      };

      // The sheet's code fails to load; its retry comes after the user went to another page.
      await card(page, 'nginx.service').getByRole('button', { name: 'Detalles' }).click();
      const report = toast(page, 'No se pudo cargar esta parte de la ventana.');
      await report.waitFor({ timeout });
      await leave();
      blocked = false;
      // The page under an open sheet is hidden from the accessibility tree: found by its markup.
      const servicesShown = () => page.locator('#main h1').filter({ hasText: /^Servicios$/ }).waitFor({ timeout });
      await report.getByRole('button', { name: 'Reintentar' }).click();
      await page.getByRole('dialog', { name: 'nginx.service' }).waitFor({ timeout });
      await servicesShown();
      await page.keyboard.press('Escape');
      await page.getByRole('dialog').waitFor({ state: 'detached', timeout });

      // A start fails after the user went to another page; its logs button still shows them.
      await card(page, 'extra-001.service').getByRole('switch').click();
      await leave();
      await page.evaluate(() => window.__shellReleaseActions());
      await toast(page, 'Extra 1').getByRole('button', { name: 'Ver registros' }).click();
      await page.getByRole('dialog', { name: 'extra-001.service' }).waitFor({ timeout });
      await servicesShown();
    },
  },
  {
    name: 'a card menu\'s load-failure toast goes when its card leaves the page, so no retry is left that cannot open it',
    expectedConsoleErrors: [/Failed to load resource/, /dynamically imported module/],
    async run({ page }) {
      await page.route(/\/assets\/ServiceCardMenu-[\w-]+\.js$/, (route) => route.abort());
      const failed = toast(page, 'No se pudo cargar esta parte de la ventana.');
      await card(page, 'nginx.service').getByRole('button', { name: 'Más acciones para Nginx' }).click();
      await failed.waitFor({ timeout });
      // A toast under the pointer stays until closed: it goes here only with its card.
      await failed.hover();
      await page.keyboard.press('Control+2');
      await heading(page, 'Stacks');
      await failed.waitFor({ state: 'detached', timeout });
    },
  },
  {
    name: 'the card menu or the details sheet whose code fails to load, opened by key, gives the focus back to its button, also when its retry fails',
    expectedConsoleErrors: [/Failed to load resource/, /dynamically imported module/],
    async run({ page }) {
      await page.route(/\/assets\/(ServiceCardMenu|DetailsSheet)-[\w-]+\.js$/, (route) => route.abort());
      const nginx = card(page, 'nginx.service');
      const failed = page.locator('[data-sonner-toast]').filter({ hasText: 'No se pudo cargar esta parte de la ventana.' });
      const focused = (locator) => locator.evaluate((element) => element === document.activeElement);
      for (const opener of [nginx.getByRole('button', { name: 'Más acciones para Nginx' }), nginx.getByRole('button', { name: 'Detalles' })]) {
        const name = await opener.getAttribute('aria-label') ?? await opener.textContent();
        await opener.focus();
        await page.keyboard.press('Enter');
        await failed.first().waitFor({ timeout });
        await page.waitForTimeout(300);
        assert.equal(await lostFocus(page), null, `${name}, failed`);
        assert.ok(await focused(opener), `${name}, failed: the focus is not on its button`);
        // Its retry, pressed in the toast, fails again.
        await failed.first().getByRole('button', { name: 'Reintentar' }).focus();
        await page.keyboard.press('Enter');
        await page.waitForTimeout(600);
        await failed.first().waitFor({ timeout });
        assert.equal(await lostFocus(page), null, `${name}, retry failed`);
        assert.ok(await focused(opener), `${name}, retry failed: the focus is not on its button`);
        await page.evaluate(() => document.querySelectorAll('[data-sonner-toast] [data-close-button]').forEach((button) => button.click()));
        await failed.first().waitFor({ state: 'detached', timeout });
        await opener.focus();
      }
    },
  },
  {
    name: 'a page, the details sheet or the card menu whose code fails to load says so and loads on retry',
    // The blocked fetches, and React's report of each failure it caught; an uncaught one still fails the test.
    expectedConsoleErrors: [/Failed to load resource/, /dynamically imported module/],
    ownNavigation: true,
    async run({ page, url }) {
      const failing = new Set(['StacksPage', 'DetailsSheet', 'ServiceCardMenu']);
      await page.route(/\/assets\/(StacksPage|DetailsSheet|ServiceCardMenu)-[\w-]+\.js$/, (route) => {
        const chunk = new URL(route.request().url()).pathname.match(/assets\/(\w+)-/)[1];
        return failing.has(chunk) ? route.abort() : route.continue();
      });
      await page.goto(url);
      await card(page, 'nginx.service').waitFor({ timeout });
      // The preloads fail first, a second after the first paint.
      await page.waitForTimeout(1500);
      const failed = 'No se pudo cargar esta parte de la ventana.';
      const main = page.locator('main');
      const nav = page.getByRole('navigation', { name: 'Principal' });

      // A page: the message in its place, the sidebar still working.
      await page.keyboard.press('Control+2');
      await seeText(main, failed);
      await nav.getByRole('button', { name: 'Servicios' }).click();
      await heading(page, 'Servicios');
      await nav.getByRole('button', { name: 'Stacks' }).click();
      await seeText(main, failed);
      failing.delete('StacksPage');
      await main.getByRole('button', { name: 'Reintentar' }).click();
      await heading(page, 'Stacks');

      // The sheet and the menu go away and leave a toast whose retry brings them.
      await nav.getByRole('button', { name: 'Servicios' }).click();
      const nginx = card(page, 'nginx.service');
      for (const [chunk, open, shown] of [
        ['DetailsSheet', () => nginx.getByRole('button', { name: 'Detalles' }).click(), page.getByRole('dialog', { name: 'nginx.service' })],
        ['ServiceCardMenu', () => nginx.getByRole('button', { name: 'Más acciones para Nginx' }).click(), page.getByRole('menu')],
      ]) {
        await open();
        const report = toast(page, failed);
        await report.waitFor({ timeout });
        assert.equal(await shown.count(), 0);
        failing.delete(chunk);
        await report.getByRole('button', { name: 'Reintentar' }).click();
        await shown.waitFor({ timeout });
        await page.keyboard.press('Escape');
        await shown.waitFor({ state: 'detached', timeout });
        await page.locator('[data-sonner-toast]').filter({ hasText: failed }).waitFor({ state: 'detached', timeout });
      }
    },
  },
  {
    name: 'both font faces swap in, so text paints before they arrive',
    async run({ page }) {
      const faces = await page.evaluate(() => [...document.fonts].map((f) => [f.family.replace(/"/g, ''), f.display]));
      assert.deepEqual([...new Set(faces.map(([family]) => family))].sort(), ['Inter Variable', 'JetBrains Mono Variable']);
      assert.deepEqual(faces.filter(([, display]) => display !== 'swap'), []);
    },
  },
  {
    name: 'the HTML paints the window\'s frame before the script runs, and the first render replaces it',
    async run({ page }) {
      const html = await (await page.request.get(page.url())).text();
      assert.match(html, /<aside[^>]*>[\s\S]*Service Halvern[\s\S]*<\/aside>/);
      await heading(page, 'Servicios');
      assert.equal(await page.locator('#root aside').count(), 1);
      assert.equal(await page.getByText('Service Halvern', { exact: true }).count(), 1);
    },
  },
  {
    name: 'every page is reached by click and by Ctrl+1..4',
    async run({ page }) {
      await heading(page, 'Servicios');
      const nav = page.getByRole('navigation', { name: 'Principal' });
      for (const [label, title] of pageTitles) {
        await nav.getByRole('button', { name: label }).click();
        await heading(page, title);
        assert.equal(await nav.getByRole('button', { name: label }).getAttribute('aria-current'), 'page');
      }
      for (const [index, [, title]] of pageTitles.entries()) {
        await page.keyboard.press(`Control+${index + 1}`);
        await heading(page, title);
      }
      await page.keyboard.press('Control+Alt+2');
      await page.keyboard.press('Control+5');
      await page.waitForTimeout(200);
      await heading(page, 'Ajustes');
      await seeText(page.getByTestId('connection'), 'Modo navegador (datos de ejemplo)');
    },
  },
  {
    name: 'a long name and description without break points stay inside the details sheet, clear of its close button',
    ownNavigation: true,
    async run({ page, url }) {
      const name = `hv_long_name_without_any_break_opportunity_${'x'.repeat(60)}.service`;
      const description = `Descripcion${'sinespacios'.repeat(20)}`;
      await page.addInitScript(fakeShell, { servicesFail: false });
      await page.addInitScript(({ name, description }) => {
        const invoke = window.__HALVERN__.invoke;
        window.__HALVERN__.invoke = async (cmd, args) => {
          const answer = await invoke(cmd, args);
          if (cmd !== 'list_services') return answer;
          return [...answer, { ...answer[0], name, displayName: name, description, category: 'web', icon: 'service' }];
        };
      }, { name, description });
      await page.goto(url);
      await card(page, name).waitFor({ timeout });
      for (const [width, height] of [[760, 520], [1024, 640], [1600, 1000]]) {
        await page.setViewportSize({ width, height });
        await card(page, name).getByRole('button', { name: 'Detalles' }).click();
        const sheet = page.getByRole('dialog', { name });
        await sheet.locator('h2:not(.sr-only)').waitFor({ timeout });
        const boxes = await sheet.evaluate((el, [name, description]) => {
          const box = (node) => node.getBoundingClientRect().toJSON();
          const find = (selector, text) => [...el.querySelectorAll(selector)].find((n) => n.textContent === text);
          const body = el.querySelector('.overflow-y-auto');
          return {
            sheet: box(el),
            close: box(el.querySelector('button[aria-label="Cerrar"]')),
            texts: [find('h2:not(.sr-only)', name), find('p', name), find('p', description)].map((node) => ({ text: node.textContent.slice(0, 20), ...box(node) })),
            body: [body.scrollWidth, body.clientWidth],
          };
        }, [name, description]);
        const at = `${width}×${height}`;
        assert.ok(boxes.body[0] <= boxes.body[1], `${at}: the sheet's body scrolls sideways (${boxes.body[0]} px in ${boxes.body[1]})`);
        for (const text of boxes.texts) {
          assert.ok(text.left >= boxes.sheet.left && text.right <= boxes.sheet.right, `${at}: "${text.text}…" leaves the sheet: ${JSON.stringify({ text, sheet: boxes.sheet })}`);
          const underClose = text.top < boxes.close.bottom && text.bottom > boxes.close.top && text.right > boxes.close.left;
          assert.ok(!underClose, `${at}: "${text.text}…" runs under the close button: ${JSON.stringify({ text, close: boxes.close })}`);
        }
        await page.keyboard.press('Escape');
        await sheet.waitFor({ state: 'detached', timeout });
      }
    },
  },
  {
    name: 'a launch run that ends before the configuration has loaded is reported in the language it chooses',
    ownNavigation: true,
    async run({ page, url }) {
      for (const [language, text] of [
        ['en', '“Launch” stack: hv-fail.service failed'],
        ['es', 'Stack «Launch»: falló hv-fail.service'],
      ]) {
        // The web view's own language is the other one, so the starting language is never the right one.
        await page.setExtraHTTPHeaders({ 'Accept-Language': language === 'en' ? 'es-ES' : 'en-US' });
        await page.addInitScript((lang) => Object.defineProperty(navigator, 'language', { get: () => lang, configurable: true }), language === 'en' ? 'es-ES' : 'en-US');
        await page.addInitScript(fakeShell, { servicesFail: false, holdConfig: true, settings: { theme: 'system', language, closeToTray: false } });
        await page.goto(url);
        // The shell hands the page what it kept as soon as the page listens, before get_config answers.
        await page.waitForFunction(() => window.__shellListening('stack-finished'));
        await page.evaluate(() => window.__shellEmit('stack-finished', { stack: 'Launch', action: 'start', failed: ['hv-fail.service'] }));
        await page.waitForTimeout(300);
        await page.evaluate(() => window.__shellReleaseConfig());
        const shown = toast(page, 'Launch');
        await shown.waitFor({ timeout });
        await page.waitForTimeout(200);
        assert.deepEqual(await page.locator('[data-sonner-toast]').allTextContents(), [text], `language ${language}`);
      }
    },
  },
  {
    name: 'of two stacks sharing an id, editing, switching, running or deleting one acts on that one only',
    ownNavigation: true,
    async run({ page, url }) {
      const dupA = { id: 'dup', name: 'Dup A', color: '#6366f1', units: ['nginx.service'], startOnLaunch: false };
      const dupB = { id: 'dup', name: 'Dup B', color: '#22c55e', units: ['extra-001.service'], startOnLaunch: false };
      await page.addInitScript(fakeShell, { servicesFail: false, extraServices: 2, stacks: [dupA, dupB] });
      await page.goto(url);
      await card(page, 'nginx.service').waitFor({ timeout });
      await page.keyboard.press('Control+2');
      const cardOf = (name) => page.locator('article[data-stack="dup"]').filter({ hasText: name });
      const saved = () => page.evaluate(() => window.__shellCalls.filter(([cmd]) => cmd === 'save_config').at(-1)?.[1].config.stacks);
      const savedAs = async (stacks, what) => {
        await page.waitForFunction((want) => JSON.stringify(window.__shellCalls.filter(([cmd]) => cmd === 'save_config').at(-1)?.[1].config.stacks) === want, JSON.stringify(stacks), { timeout: 3000 }).catch(() => {});
        assert.deepEqual(await saved(), stacks, what);
      };

      await cardOf('Dup B').getByRole('button', { name: 'Editar' }).click();
      await page.getByRole('menuitem', { name: 'Editar' }).click();
      const editor = page.getByRole('dialog', { name: 'Editar stack' });
      await editor.getByRole('textbox', { name: 'Nombre' }).fill('Dup B edited');
      await editor.getByRole('button', { name: 'Guardar' }).click();
      const edited = { ...dupB, name: 'Dup B edited' };
      await savedAs([dupA, edited], 'edit');
      await seeText(cardOf('Dup A'), 'Dup A');

      await cardOf('Dup B edited').getByRole('switch').click();
      const launching = { ...edited, startOnLaunch: true };
      await savedAs([dupA, launching], 'start-on-launch switch');

      await cardOf('Dup B edited').getByRole('button', { name: 'Iniciar todo' }).click();
      await page.waitForFunction(() => window.__shellCalls.some(([cmd]) => cmd === 'run_stack'));
      assert.deepEqual(
        await page.evaluate(() => window.__shellCalls.find(([cmd]) => cmd === 'run_stack')[1]),
        { id: 'dup', action: 'start', sameIdBefore: 1 },
        'run the second stack with that id',
      );

      await cardOf('Dup A').getByRole('button', { name: 'Editar' }).click();
      await page.getByRole('menuitem', { name: 'Eliminar' }).click();
      await page.getByRole('dialog', { name: 'Eliminar' }).getByRole('button', { name: 'Eliminar' }).click();
      await savedAs([launching], 'delete');
      await seeText(cardOf('Dup B edited'), 'Dup B edited');
      assert.equal(await page.locator('article[data-stack="dup"]').count(), 1);
    },
  },
  {
    name: 'page shortcuts do nothing while a dialog, the details sheet or a menu is open',
    async run({ page }) {
      const nav = page.getByRole('navigation', { name: 'Principal' });
      const layers = [
        {
          what: 'the stack editor with a name typed',
          page: 'Stacks',
          open: async () => {
            await page.getByRole('button', { name: 'Nuevo stack' }).first().click();
            await page.getByRole('dialog', { name: 'Nuevo stack' }).getByRole('textbox', { name: 'Nombre' }).fill('Mi pila');
          },
          layer: page.getByRole('dialog', { name: 'Nuevo stack' }),
          keys: ['Control+3', 'Control+k'],
          kept: async (layer) => assert.equal(await layer.getByRole('textbox', { name: 'Nombre' }).inputValue(), 'Mi pila'),
        },
        {
          what: 'the details sheet',
          page: 'Servicios',
          open: () => card(page, 'nginx.service').getByRole('button', { name: 'Detalles' }).click(),
          layer: page.getByRole('dialog', { name: 'nginx.service' }),
          keys: ['Control+2', 'Meta+4', 'Control+k'],
        },
        {
          what: 'the terminate dialog',
          page: 'Procesos',
          open: async () => {
            const row = page.locator('[role=row][data-pid="1259"]');
            await row.hover();
            await row.getByRole('button', { name: 'Terminar firefox' }).click();
          },
          layer: page.getByRole('dialog', { name: '¿Terminar «firefox» (PID 1259)?' }),
          keys: ['Control+4', 'Control+1', 'Control+k'],
        },
        {
          what: 'a card menu',
          page: 'Servicios',
          open: () => card(page, 'nginx.service').getByRole('button', { name: 'Más acciones para Nginx' }).click(),
          layer: page.getByRole('menu'),
          keys: ['Control+3', 'Control+k'],
        },
      ];
      for (const { what, page: title, open, layer, keys, kept } of layers) {
        await nav.getByRole('button', { name: title }).click();
        await heading(page, title);
        await open();
        await layer.waitFor({ timeout });
        const focused = await page.evaluateHandle(() => document.activeElement);
        for (const key of keys) await page.keyboard.press(key);
        await page.waitForTimeout(300);
        assert.equal(await layer.isVisible(), true, `${what}: still open after ${keys.join(', ')}`);
        // Behind a modal layer the page is hidden from the accessibility tree: read the heading itself.
        assert.equal(await page.locator('main h1').textContent(), title, `${what}: the page changed`);
        assert.ok(await page.evaluate((el) => el === document.activeElement, focused), `${what}: the focus moved to ${await describeFocus(page)}`);
        await kept?.(layer);
        await page.keyboard.press('Escape');
        await layer.waitFor({ state: 'detached', timeout });
        // Once the layer is gone the shortcuts work again.
        await page.keyboard.press('Control+4');
        await heading(page, 'Ajustes');
      }
    },
  },
  {
    name: 'a service starts (activating, then running) and stops',
    async run({ page }) {
      const apache = card(page, 'apache2.service');
      const toggle = apache.getByRole('switch', { name: 'Encender o apagar Apache HTTP Server' });
      assert.equal(await toggle.getAttribute('aria-checked'), 'false');
      await toggle.click();
      await seeText(apache, 'Iniciando');
      assert.equal(await toggle.getAttribute('aria-checked'), 'true');
      await seeText(apache, 'En ejecución');
      await toast(page, 'Apache HTTP Server está en ejecución').waitFor({ timeout });
      await page.waitForFunction(() => !document.querySelector('article[data-unit="apache2.service"] [role=switch]')?.disabled);
      await toggle.click();
      await seeText(apache, 'Deteniendo');
      await seeText(apache, 'Detenido');
      await toast(page, 'Apache HTTP Server se ha detenido').waitFor({ timeout });
      assert.equal(await toggle.getAttribute('aria-checked'), 'false');
    },
  },
  {
    name: 'offline, a switch still starts its service and the list follows the back end',
    async run({ page }) {
      // What the window does when the desktop loses its network; the page's own files still
      // load (from the program there, over this test's server here).
      await page.evaluate(() => {
        Object.defineProperty(Navigator.prototype, 'onLine', { get: () => false });
        window.dispatchEvent(new Event('offline'));
      });
      const apache = card(page, 'apache2.service');
      const toggle = apache.getByRole('switch', { name: 'Encender o apagar Apache HTTP Server' });
      await toggle.click();
      await toast(page, 'Apache HTTP Server está en ejecución').waitFor({ timeout });
      await seeText(apache, 'En ejecución');
      await page.waitForFunction(() => !document.querySelector('article[data-unit="apache2.service"] [role=switch]')?.disabled);
      assert.equal(await toggle.getAttribute('aria-checked'), 'true');
    },
  },
  {
    name: 'starting redis-server fails with a toast whose logs button opens its details',
    async run({ page }) {
      await card(page, 'redis-server.service').getByRole('switch').click();
      const failure = toast(page, 'Redis');
      await seeText(failure, 'El servicio no pudo completar la operación. Revisa sus registros.');
      await failure.getByRole('button', { name: 'Ver registros' }).click();
      const sheet = page.getByRole('dialog', { name: 'redis-server.service' });
      await sheet.waitFor({ timeout });
      await seeText(sheet.getByRole('heading', { name: 'Redis' }), 'Redis');
      await seeText(sheet, 'Con fallos');
      await seeText(sheet.getByTestId('logs'), 'Started nginx.service');
      await page.keyboard.press('Escape');
      await sheet.waitFor({ state: 'detached', timeout });
    },
  },
  {
    name: 'the details sheet shows the sample figures of a running service',
    async run({ page }) {
      await card(page, 'nginx.service').getByRole('button', { name: 'Detalles' }).click();
      const sheet = page.getByRole('dialog', { name: 'nginx.service' });
      await seeText(sheet, '1229');
      await seeText(sheet, '6.0 MB');
      await seeText(sheet, '1h 2m');
      await seeText(sheet, '17');
      await seeText(sheet, '/usr/lib/systemd/system/nginx.service');
    },
  },
  {
    name: 'a stack is suggested, created, edited, run and deleted',
    async run({ page }) {
      await seeText(page.getByRole('region', { name: 'Crea tu primer stack' }), 'MariaDB, PHP 8.4 FPM y Nginx');
      await page.getByRole('button', { name: 'Crear stack «LEMP»' }).click();
      await heading(page, 'Stacks');
      const lemp = page.locator('article[data-stack="lemp"]');
      await seeText(lemp, '2/3 en ejecución');

      await lemp.getByRole('button', { name: 'Editar' }).click();
      await page.getByRole('menuitem', { name: 'Editar' }).click();
      const editor = page.getByRole('dialog', { name: 'Editar stack' });
      await editor.getByRole('textbox').first().fill('  Mi web  ');
      await editor.getByRole('button', { name: '#22c55e' }).click();
      await editor.getByRole('listitem').filter({ hasText: 'Nginx' }).getByRole('button', { name: 'Subir' }).click();
      await editor.getByRole('button', { name: 'Guardar' }).click();
      await editor.waitFor({ state: 'detached', timeout });
      await seeText(lemp.getByRole('heading'), 'Mi web');
      const order = await lemp.locator('li').allTextContents();
      assert.deepEqual(order.map((t) => t.replace(/^\d+/, '').trim()), ['MariaDB', 'Nginx', 'PHP 8.4 FPM']);

      await lemp.getByRole('button', { name: 'Iniciar todo' }).click();
      await toast(page, 'Stack «Mi web» iniciado').waitFor({ timeout });
      await seeText(lemp, '3/3 en ejecución');
      assert.equal(await lemp.getByRole('button', { name: 'Iniciar todo' }).isDisabled(), true);

      await lemp.getByRole('button', { name: 'Editar' }).click();
      await page.getByRole('menuitem', { name: 'Eliminar' }).click();
      const confirm = page.getByRole('dialog', { name: 'Eliminar' });
      await seeText(confirm, '¿Eliminar el stack «Mi web»? Los servicios no se verán afectados.');
      await confirm.getByRole('button', { name: 'Eliminar' }).click();
      await seeText(page.locator('main'), 'Todavía no hay stacks');
      await waitForStoredConfig(page, (config) => config.stacks.length === 0);
      await page.reload();
      await heading(page, 'Servicios');
      await page.keyboard.press('Control+2');
      await seeText(page.locator('main'), 'Todavía no hay stacks');
    },
  },
  {
    name: 'a new stack is built in the editor with a search',
    async run({ page }) {
      await page.keyboard.press('Control+2');
      await page.getByRole('button', { name: 'Nuevo stack' }).first().click();
      const editor = page.getByRole('dialog', { name: 'Nuevo stack' });
      const save = editor.getByRole('button', { name: 'Guardar' });
      // The form tells the dialog whether it can be saved after it renders: wait for the button.
      const saveWhen = (disabled) => editor.getByRole('button', { name: 'Guardar', disabled }).waitFor({ timeout });
      await saveWhen(true);
      assert.equal(await save.evaluate((element) => getComputedStyle(element).opacity), '0.5', 'a disabled button looks disabled');
      await page.keyboard.type('Café Web');
      const candidates = editor.getByTestId('editor-candidates');
      assert.equal(await candidates.getByRole('button', { name: /OpenSSH/ }).count(), 0);
      await editor.getByRole('searchbox', { name: 'Servicios', exact: true }).fill('ssh');
      await candidates.getByRole('button', { name: /OpenSSH/ }).click();
      await saveWhen(false);
      await editor.getByRole('button', { name: 'Quitar' }).click();
      await saveWhen(true);
      await candidates.getByRole('button', { name: /OpenSSH/ }).click();
      await saveWhen(false);
      await save.click();
      await seeText(page.locator('article[data-stack="cafe-web"]'), 'Café Web');
    },
  },
  {
    name: 'at the smallest window a focused sort header brings the rows along sideways, and the rows bring the header',
    async run({ page }) {
      await page.setViewportSize({ width: 760, height: 520 });
      await page.keyboard.press('Control+3');
      await page.locator('[role=row][data-pid]').first().waitFor({ timeout });
      const frames = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      // Where each header cell and each cell of the first row on screen start, and both scrolls.
      const columns = () =>
        page.evaluate(() => {
          const header = document.querySelector('[role=row]:not([data-pid])');
          const row = [...document.querySelectorAll('[role=row][data-pid]')].sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)[0];
          const lefts = (r) => [...r.children].map((cell) => Math.round(cell.getBoundingClientRect().left));
          return {
            header: lefts(header),
            row: lefts(row),
            headerScroll: header.parentElement.scrollLeft,
            rowsScroll: document.querySelector('[data-testid=process-scroller]').scrollLeft,
          };
        });
      const memory = page.getByRole('columnheader', { name: 'Memoria' });
      await page.getByRole('columnheader', { name: 'Nombre' }).focus();
      for (let i = 0; i < 8 && !(await memory.evaluate((el) => el === document.activeElement)); i++) await page.keyboard.press('Tab');
      await frames();
      const focused = await columns();
      assert.ok(focused.headerScroll > 0, `the focused header did not need a sideways scroll: ${JSON.stringify(focused)}`);
      assert.deepEqual(focused.header, focused.row, `header and rows out of step after the header took the focus: ${JSON.stringify(focused)}`);
      // Sorting by it keeps them in step.
      await page.keyboard.press('Enter');
      await frames();
      const sorted = await columns();
      assert.deepEqual(sorted.header, sorted.row, `out of step after sorting: ${JSON.stringify(sorted)}`);
      // And the rows, scrolled back, bring the header.
      await page.evaluate(() => (document.querySelector('[data-testid=process-scroller]').scrollLeft = 0));
      await frames();
      const back = await columns();
      assert.equal(back.headerScroll, 0);
      assert.deepEqual(back.header, back.row);
    },
  },
  {
    name: 'the process rows are one tab stop whose arrow keys follow the order on screen while polls swap the rows',
    ownNavigation: true,
    async run({ page, url }) {
      const pids = await processesInOrder(page, url, 40);
      await page.evaluate(() => {
        window.__focusEvents = [];
        for (const type of ['focusin', 'focusout']) document.addEventListener(type, (event) => window.__focusEvents.push(type), true);
      });
      const focusEvents = () => page.evaluate(() => window.__focusEvents.splice(0).length);
      const memory = page.getByRole('columnheader', { name: 'Memoria' });

      // From the last header, Tab reaches the first row seen, and Shift+Tab goes back.
      await memory.focus();
      await page.keyboard.press('Tab');
      assert.equal(await focusedRow(page), (await seenPids(page))[0]);
      await page.keyboard.press('Shift+Tab');
      assert.equal(await memory.evaluate((el) => el === document.activeElement), true, 'Shift+Tab did not go back to the header');
      await page.keyboard.press('Tab');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusedRow(page), (await seenPids(page))[2]);

      // Polls that move the focused row: it keeps the focus, and the keys follow the new order.
      const control = await page.evaluateHandle(() => document.activeElement);
      await focusEvents();
      const swapped = [2005, 2001, 2003, 2000, 2002, 2004, ...pids.slice(6)];
      await pollInOrder(page, swapped);
      await pollInOrder(page, [2001, 2000, 2005, 2002, 2004, 2003, ...pids.slice(6)]);
      assert.equal(await focusEvents(), 0, 'the focused control lost the focus and got it back');
      assert.equal(await control.evaluate((el) => el === document.activeElement), true);
      let seen = await seenPids(page);
      assert.equal(seen[3], 2002);
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusedRow(page), seen[4]);
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowUp');
      assert.equal(await focusedRow(page), seen[2]);

      // End and Home reach rows not yet in the page.
      await page.keyboard.press('End');
      await page.waitForFunction(() => document.activeElement?.closest('[role=row]')?.dataset.pid === '2039', null, { timeout });
      await page.keyboard.press('Home');
      await page.waitForFunction(() => document.activeElement?.closest('[role=row]')?.dataset.pid === '2001', null, { timeout });

      // Tab leaves the rows; Shift+Tab comes back to the same row's control.
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Tab');
      assert.equal(typeof (await focusedRow(page)), 'string', 'Tab went on to another row');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await focusedRow(page), 2000);
      seen = await seenPids(page);
      assert.equal(seen[1], 2000);
    },
  },
  {
    name: 'the focus goes to the row now in its place when the focused row\'s process ends',
    ownNavigation: true,
    async run({ page, url }) {
      const pids = await processesInOrder(page, url, 10);
      await page.getByRole('columnheader', { name: 'Memoria' }).focus();
      await page.keyboard.press('Tab');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowDown');
      assert.equal(await focusedRow(page), 2002);
      await pollInOrder(page, pids.filter((pid) => pid !== 2002));
      await page.waitForFunction(() => document.activeElement?.closest('[role=row]')?.dataset.pid === '2003', null, { timeout });
      // And it holds the tab stop: out and back by Tab.
      await page.keyboard.press('Tab');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await focusedRow(page), 2003);
    },
  },
  {
    name: 'a row that opened a dialog stays in the page while polls sort it far away, so the focus can go back to it',
    ownNavigation: true,
    async run({ page, url }) {
      const pids = await processesInOrder(page, url, 300);
      await page.getByRole('columnheader', { name: 'Memoria' }).focus();
      await page.keyboard.press('Tab');
      const opener = await page.evaluateHandle(() => document.activeElement);
      await page.keyboard.press('Enter');
      const dialog = page.getByRole('dialog', { name: '¿Terminar «proc-0» (PID 2000)?' });
      await dialog.waitFor({ timeout });
      // Now the least busy: the last of 300 rows, far below the rows in view.
      await pollInOrder(page, [...pids.slice(1), 2000]);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached', timeout });
      const where = () => opener.evaluate((el) => ({ connected: el.isConnected, pid: el.closest('[role=row]')?.dataset.pid, rowIndex: el.closest('[role=row]')?.ariaRowIndex }));
      assert.deepEqual(await where(), { connected: true, pid: '2000', rowIndex: '301' });
      // Given the focus back, it goes on from there by the arrow keys.
      await opener.evaluate((el) => el.focus());
      await page.keyboard.press('ArrowUp');
      assert.equal(await focusedRow(page), 2299);
    },
  },
  {
    name: 'every stat figure shows whole at the smallest window and wider, also with larger text',
    ownNavigation: true,
    async run({ page, url }) {
      // The widest figures there are: four digits and a unit on both sides of the memory's slash.
      const GiB = 1024 ** 3;
      await page.addInitScript(fakeShell, { servicesFail: false });
      await page.addInitScript(shellProcesses, { count: 3, totals: { cpuUsage: 100, memoryUsed: 1023 * 1024 ** 2, memoryTotal: 1023 * GiB, uptimeSecs: 99 * 86400 + 23 * 3600 } });
      await page.goto(url);
      await page.locator('article[data-unit]').first().waitFor({ timeout });
      await page.keyboard.press('Control+3');
      for (const [width, height] of [[760, 520], [1024, 700], [1280, 800]]) {
        await page.setViewportSize({ width, height });
        for (const fontSize of ['16px', '20px']) {
          await page.evaluate((size) => (document.documentElement.style.fontSize = size), fontSize);
          await page.waitForFunction(() => document.querySelectorAll('p.tabular-nums.font-semibold').length === 3, null, { timeout });
          await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
          const figures = await page.evaluate(() =>
            [...document.querySelectorAll('p.tabular-nums.font-semibold')].map((p) => ({ text: p.textContent, shown: p.clientWidth, needs: p.scrollWidth })),
          );
          assert.deepEqual(figures.map((f) => f.text), ['100%', '1023 MB / 1023 GB', '99d 23h']);
          const cut = figures.filter((f) => f.needs > f.shown);
          assert.deepEqual(cut, [], `figures cut at ${width}×${height}, ${fontSize}`);
        }
      }
    },
  },
  {
    name: 'a process is terminated through the dialog',
    async run({ page }) {
      await page.keyboard.press('Control+3');
      const row = page.locator('[role=row][data-pid="1259"]');
      await row.hover();
      await row.getByRole('button', { name: 'Terminar firefox' }).click();
      const dialog = page.getByRole('dialog', { name: '¿Terminar «firefox» (PID 1259)?' });
      await seeText(dialog, '/usr/bin/firefox');
      await dialog.getByRole('button', { name: 'Terminar', exact: true }).click();
      await toast(page, 'Señal enviada a firefox').waitFor({ timeout });
      await dialog.waitFor({ state: 'detached', timeout });
    },
  },
  {
    name: 'processes sort by header, search by id and narrow to my own',
    async run({ page }) {
      await page.keyboard.press('Control+3');
      // The rows in table order: the page keeps them in pid order and places them by their offset.
      const names = () =>
        page.evaluate(() =>
          [...document.querySelectorAll('[role=row][data-pid]')]
            .sort((a, b) => a.ariaRowIndex - b.ariaRowIndex)
            .map((row) => row.querySelector('p.truncate.font-medium').textContent),
        );
      await page.locator('[role=row][data-pid]').first().waitFor({ timeout });
      await page.getByRole('columnheader', { name: 'Nombre' }).click();
      assert.equal(await page.getByRole('columnheader', { name: 'Nombre' }).getAttribute('aria-sort'), 'ascending');
      assert.equal((await names())[0], 'bash');
      await page.getByRole('columnheader', { name: 'Nombre' }).click();
      assert.equal((await names())[0], 'Xwayland');
      await page.keyboard.press('Control+k');
      await page.keyboard.type('1444');
      await page.waitForFunction(() => document.querySelectorAll('[role=row][data-pid]').length === 1);
      assert.deepEqual(await names(), ['sshd']);
      await page.keyboard.press('Escape');
      await page.getByRole('switch', { name: 'Solo los míos' }).click();
      await page.waitForFunction(() => document.querySelectorAll('[role=row][data-pid]').length === 7);
    },
  },
  {
    name: 'at the smallest window the whole process table can be reached, also with larger text',
    async run({ page }) {
      await page.setViewportSize({ width: 760, height: 520 });
      // The default root font size, and a larger one as the desktop's text scaling gives.
      for (const fontSize of ['16px', '20px']) {
        await page.evaluate((size) => (document.documentElement.style.fontSize = size), fontSize);
        await page.keyboard.press('Control+3');
        await page.locator('[role=row][data-pid]').first().waitFor({ timeout });
        // Both scrollers to their end: the main area down, the rows down and sideways.
        await page.evaluate(() => {
          document.getElementById('main').scrollTop = 1e6;
          const rows = document.querySelector('[data-testid=process-scroller]');
          rows.scrollTop = 1e6;
          rows.scrollLeft = 1e6;
        });
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        const box = await page.evaluate(() => {
          const main = document.getElementById('main').getBoundingClientRect();
          const table = document.querySelector('[role=grid]');
          const card = table.getBoundingClientRect();
          const scroller = document.querySelector('[data-testid=process-scroller]');
          const rows = [...scroller.querySelectorAll('[role=row][data-pid]')];
          const last = rows.reduce((a, b) => (b.getBoundingClientRect().bottom > a.getBoundingClientRect().bottom ? b : a));
          const header = table.querySelector('[role=row]:not([data-pid])');
          const cellLefts = (row) => [...row.children].map((cell) => Math.round(cell.getBoundingClientRect().left));
          // What is drawn at an element's centre: the element itself unless something clipped or covered it.
          const shown = (element) => {
            const r = element.getBoundingClientRect();
            return element.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
          };
          const headers = [...header.querySelectorAll('button[role=columnheader]')];
          return {
            mainBottom: main.bottom,
            cardBottomWithMargin: card.bottom + parseFloat(getComputedStyle(table).marginBottom),
            lastRowBottom: last.getBoundingClientRect().bottom,
            rowsBottom: scroller.getBoundingClientRect().top + scroller.clientTop + scroller.clientHeight,
            cardInnerRight: card.right - 1,
            headerCells: cellLefts(header),
            rowCells: cellLefts(last),
            // Scrolled to the right end: the CPU and memory headers are in view, inside the card.
            rightHeadersShown: headers.slice(-2).map(shown),
            rightHeadersEnd: Math.max(...headers.slice(-2).map((h) => h.getBoundingClientRect().right)),
            killShown: shown(last.querySelector('button')),
          };
        });
        const where = `at ${fontSize}: ${JSON.stringify(box)}`;
        assert.ok(box.lastRowBottom <= box.rowsBottom + 0.5, `last row below the rows' view ${where}`);
        assert.ok(box.lastRowBottom <= box.mainBottom + 0.5, `last row below the main area ${where}`);
        assert.ok(box.cardBottomWithMargin <= box.mainBottom + 0.5, `card or its margin below the main area ${where}`);
        assert.ok(box.rightHeadersEnd <= box.cardInnerRight + 0.5, `header past the card ${where}`);
        assert.deepEqual(box.headerCells, box.rowCells, `header and rows out of line ${where}`);
        assert.deepEqual(box.rightHeadersShown, [true, true], `right-hand headers hidden ${where}`);
        assert.ok(box.killShown, `the last row's terminate button cannot be reached ${where}`);
        await page.keyboard.press('Control+1');
        await heading(page, 'Servicios');
      }
    },
  },
  {
    name: 'process rows keep their nodes, the focus and the hover across polls while the sort moves them',
    async run({ page }) {
      await page.keyboard.press('Control+3');
      await page.locator('[role=row][data-pid]').nth(14).waitFor({ timeout });
      // The preview's CPU figures change on every poll, so the CPU sort reorders the rows each time.
      const focused = page.locator('[role=row][data-pid="1000"]').getByRole('button');
      await focused.focus();
      const hovered = page.locator('[role=row][data-pid="1037"]').getByRole('button');
      await page.evaluate(() => {
        const rows = () => [...document.querySelectorAll('[role=row][data-pid]')];
        window.__rowNodes = new Map(rows().map((row) => [row.dataset.pid, row]));
        window.__hoveredButton = document.querySelector('[role=row][data-pid="1037"] button');
        window.__focusedButton = document.activeElement;
        window.__detached = [];
        window.__focusEvents = [];
        for (const type of ['focusin', 'focusout']) document.addEventListener(type, (event) => window.__focusEvents.push(type), true);
        new MutationObserver((records) => {
          for (const record of records)
            for (const node of record.removedNodes) if (node.dataset?.pid) window.__detached.push(node.dataset.pid);
        }).observe(rows()[0].parentElement, { childList: true });
        // Each new place of the focused row on screen.
        const place = () => rows().sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top).findIndex((row) => row.dataset.pid === '1000');
        window.__focusedPlaces = [place()];
        new MutationObserver(() => {
          const now = place();
          if (now !== window.__focusedPlaces.at(-1)) window.__focusedPlaces.push(now);
        }).observe(rows()[0].parentElement, { attributes: true, subtree: true, attributeFilter: ['style'] });
      });
      await hovered.hover();
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
      assert.equal(await page.evaluate(() => window.__hoveredButton.isConnected), true, 'the terminate button was replaced when the pointer came');
      // Its own tooltip opens.
      await page.waitForFunction(() => {
        const id = window.__hoveredButton.getAttribute('aria-describedby');
        return id !== null && document.getElementById(id)?.getAttribute('role') === 'tooltip';
      }, null, { timeout });
      // Polls until the focused row has moved on screen three times.
      await page.waitForFunction(() => window.__focusedPlaces.length > 3, null, { timeout: 30000 });
      const after = await page.evaluate(() => ({
        // A row that stays in the list is the same node, and never left the page in between.
        replaced: [...window.__rowNodes].filter(([pid, row]) => document.querySelector(`[role=row][data-pid="${pid}"]`) !== row).map(([pid]) => pid),
        detached: [...new Set(window.__detached)],
        sameFocus: document.activeElement === window.__focusedButton,
        focusEvents: window.__focusEvents,
        // Assistive technology reads the rows by their place in the table, top to bottom.
        rowIndexes: [...document.querySelectorAll('[role=row][data-pid]')]
          .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
          .map((row) => Number(row.ariaRowIndex)),
      }));
      assert.deepEqual(after.replaced, []);
      assert.deepEqual(after.detached, [], `rows taken out of the page and put back: ${after.detached}`);
      // The focused terminate button keeps the focus without losing it for a moment.
      assert.equal(after.sameFocus, true, 'another element has the focus');
      assert.deepEqual(after.focusEvents, []);
      assert.deepEqual(after.rowIndexes, after.rowIndexes.map((_, i) => i + 2));
    },
  },
  {
    name: 'the stat bars fill to their figure and glide to a new one without a relayout',
    async run({ page }) {
      await page.keyboard.press('Control+3');
      await page.locator('[role=row][data-pid]').first().waitFor({ timeout });
      const [cpuBar, memoryBar] = await page.getByTestId('stat-bar').all();
      // The fill keeps the track's width and its shape: it is moved left, never scaled, and the
      // track shows the part up to the figure.
      const shape = (bar) =>
        bar.evaluate((fill) => {
          const track = fill.parentElement.getBoundingClientRect();
          return {
            shown: (fill.getBoundingClientRect().right - track.left) / track.width,
            layoutWidth: fill.offsetWidth,
            trackWidth: fill.parentElement.offsetWidth,
            scale: new DOMMatrix(getComputedStyle(fill).transform).a,
          };
        });
      // The sample machine uses 6.4 GB of 15.5 GB.
      const memory = await shape(memoryBar);
      assert.equal(memory.layoutWidth, memory.trackWidth);
      assert.equal(memory.scale, 1);
      assert.ok(Math.abs(memory.shown - 6.4 / 15.5) < 0.005, `memory bar at ${memory.shown}`);
      // The rows' CPU bars likewise.
      const rowBars = await page.locator('[role=row][data-pid] [data-tone]').evaluateAll((fills) =>
        fills.map((fill) => new DOMMatrix(getComputedStyle(fill).transform).a),
      );
      assert.ok(rowBars.length > 0);
      assert.deepEqual(rowBars.filter((scale) => scale !== 1), []);

      // The preview's CPU figure changes on every poll. Follow the bar, frame by frame, from one
      // new figure until it has settled: it passes through the widths in between.
      const glide = await cpuBar.evaluate(
        (fill) =>
          new Promise((done) => {
            const figure = fill.closest('.rounded-2xl').querySelector('p.tabular-nums');
            const trackBox = fill.parentElement.getBoundingClientRect();
            const track = trackBox.width;
            // How far the fill reaches into the track.
            const width = () => fill.getBoundingClientRect().right - trackBox.left;
            const from = width();
            new MutationObserver((_, observer) => {
              observer.disconnect();
              const seen = [];
              const started = performance.now();
              const sample = () => {
                seen.push(width());
                if (performance.now() - started < 1200) requestAnimationFrame(sample);
                else done({ from, seen, track, text: figure.textContent, layoutWidth: fill.offsetWidth });
              };
              sample();
            }).observe(figure, { characterData: true, childList: true, subtree: true });
          }),
      );
      const to = glide.seen.at(-1);
      assert.equal(glide.layoutWidth, Math.round(glide.track));
      assert.ok(Math.abs(to / glide.track - Number(glide.text.replace('%', '')) / 100) < 0.006, `CPU bar at ${to} of ${glide.track} for ${glide.text}`);
      if (Math.abs(to - glide.from) >= 3) {
        assert.equal(glide.seen[0], glide.from, 'the bar jumped with the figure');
        const between = glide.seen.filter((w) => Math.min(glide.from, to) < w && w < Math.max(glide.from, to));
        assert.ok(between.length > 0, `no width between ${glide.from} and ${to}: ${glide.seen.join(' ')}`);
      }
    },
  },
  {
    name: 'the language switches to English and back',
    async run({ page }) {
      await page.keyboard.press('Control+4');
      await page.getByRole('radio', { name: 'English' }).click();
      await heading(page, 'Settings');
      const nav = page.getByRole('navigation', { name: 'Principal' });
      await nav.getByRole('button', { name: 'Services' }).waitFor({ timeout });
      await seeText(page.locator('main'), 'Open Service Halvern when I log in');
      await seeText(page.locator('main'), 'Version 0.1.0');
      assert.equal(await page.locator('html').getAttribute('lang'), 'en');
      assert.equal(await toastRegionName(page), 'Notifications alt+T');
      await waitForStoredConfig(page, (config) => config.settings.language === 'en');
      await page.reload();
      await seeText(page.locator('main'), 'running of');
      await page.keyboard.press('Control+4');
      await page.getByRole('radio', { name: 'Español' }).click();
      await heading(page, 'Ajustes');
      await seeText(page.locator('main'), 'Versión 0.1.0');
      assert.equal(await page.locator('html').getAttribute('lang'), 'es');
      assert.equal(await toastRegionName(page), 'Notificaciones alt+T');
    },
  },
  {
    name: 'the dark theme recolours the page and the system theme follows the desktop',
    async run({ page }) {
      const body = page.locator('body');
      assert.equal(await cssOf(body, 'background-color'), 'rgb(246, 246, 250)');
      await page.keyboard.press('Control+4');
      await page.getByRole('radio', { name: 'Oscuro' }).click();
      await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
      assert.equal(await cssOf(body, 'background-color'), 'rgb(13, 13, 18)');
      assert.equal(await cssOf(page.getByRole('heading', { level: 1 }), 'color'), 'rgb(237, 237, 243)');
      await page.getByRole('radio', { name: 'Sistema' }).click();
      await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
      await page.emulateMedia({ colorScheme: 'dark' });
      await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
      await page.getByRole('radio', { name: 'Claro' }).click();
      await page.waitForFunction(() => !document.documentElement.classList.contains('dark'));
      assert.equal(await cssOf(body, 'background-color'), 'rgb(246, 246, 250)');
    },
  },
  // Inside the shell the window's frame is painted in the theme setting the shell hands over
  // (the fake here hands it over without painting): the first render, made while the
  // configuration is still on its way, keeps that theme, and the configuration's arrival
  // changes nothing.
  ...[
    { setting: 'dark', desktop: 'light', dark: true },
    { setting: 'light', desktop: 'dark', dark: false },
    { setting: 'system', desktop: 'dark', dark: true },
  ].map(({ setting, desktop, dark }) => ({
    name: `inside the shell the first render is in the handed-over theme "${setting}" on a ${desktop} desktop, and stays`,
    ownNavigation: true,
    async run({ page, url }) {
      await page.emulateMedia({ colorScheme: desktop });
      await page.addInitScript(fakeShell, {
        servicesFail: false,
        holdConfig: true,
        shellTheme: setting,
        settings: { theme: setting, language: 'en', closeToTray: false },
      });
      await page.addInitScript(() => {
        window.__darkSeen = [];
        new MutationObserver((records) => {
          if (records.some((r) => r.target === document.documentElement)) {
            window.__darkSeen.push(document.documentElement.classList.contains('dark'));
          }
        }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
      });
      const isDark = () => page.evaluate(() => document.documentElement.classList.contains('dark'));
      await page.goto(url);
      // The sidebar's navigation is the first render's; the HTML frame has none.
      await page.getByRole('navigation', { name: 'Principal' }).waitFor({ timeout });
      assert.equal(await isDark(), dark, 'first render');
      await page.evaluate(() => window.__shellReleaseConfig());
      // The configuration asks for English: the page has read it once it speaks English.
      await heading(page, 'Services');
      assert.equal(await isDark(), dark, 'with the configuration');
      assert.deepEqual(await page.evaluate(() => window.__darkSeen.filter((seen, i, all) => i === 0 || seen !== all[i - 1])), dark ? [true] : []);
    },
  })),
  {
    name: 'favourites move a card to the top group and back',
    async run({ page }) {
      const docker = card(page, 'docker.service');
      await docker.getByRole('button', { name: 'Más acciones para Docker' }).click();
      await page.getByRole('menuitem', { name: 'Añadir a favoritos' }).click();
      await page.locator('section[aria-labelledby="group-favorites"] article[data-unit="docker.service"]').waitFor({ timeout });
      await waitForStoredConfig(page, (config) => config.favorites.includes('docker.service'));
      await page.reload();
      await page.locator('section[aria-labelledby="group-favorites"] article[data-unit="docker.service"]').waitFor({ timeout });
      await card(page, 'docker.service').getByRole('button', { name: 'Más acciones para Docker' }).click();
      await page.getByRole('menuitem', { name: 'Quitar de favoritos' }).click();
      await page.locator('#group-favorites').waitFor({ state: 'detached', timeout });
    },
  },
  {
    name: 'no keyboard action of the page leaves the focus on the body or outside the window',
    ownNavigation: true,
    async run({ page, url }) {
      const stack = (id, name, units) => ({ id, name, color: '#6366f1', units, startOnLaunch: false });
      const stacks = [
        stack('web', 'Web', ['extra-003.service', 'nginx.service', 'extra-005.service']),
        stack('db', 'Datos', ['extra-000.service']),
        stack('cache', 'Caché', ['extra-006.service']),
        stack('cola', 'Cola', ['extra-007.service']),
      ];
      await page.addInitScript(fakeShell, { servicesFail: false, extraServices: 12, stacks });
      await page.addInitScript(shellProcesses, { count: 60 });
      await page.addInitScript(guardShell);
      const key = (k) => page.keyboard.press(k);
      const focusAndPress = async (locator, k = 'Enter') => {
        await locator.focus();
        await key(k);
      };
      // Each step is checked as it is done, and again once what it started has finished.
      const check = async (what) => {
        const lost = await lostFocus(page);
        if (lost) throw new Error(`${what}: ${lost}`);
      };
      const settle = () => page.waitForTimeout(250);
      const whilePending = async (what) => {
        await page.waitForFunction(() => window.__guardHeld() > 0, null, { timeout });
        await settle();
        await check(`${what}, while it runs`);
        await page.evaluate(() => window.__guardRelease());
        await settle();
      };
      const menuItem = async (trigger, item) => {
        await focusAndPress(trigger);
        await page.getByRole('menuitem', { name: item, exact: true }).focus();
        await key('Enter');
      };
      const filter = page.getByRole('radiogroup', { name: 'Todos' });
      const viewControl = page.getByRole('radiogroup', { name: 'Servicios' });
      const menuOf = (unit, name) => card(page, unit).getByRole('button', { name: `Más acciones para ${name}` });
      const sheet = page.getByRole('dialog', { name: /\.service$/ });
      const openSheet = async (unit) => {
        await focusAndPress(card(page, unit).getByRole('button', { name: 'Detalles' }));
        await sheet.waitFor({ timeout });
      };
      const stacksPage = async () => {
        await key('Control+2');
        await heading(page, 'Stacks');
      };
      const stackCard = (id) => page.locator(`article[data-stack="${id}"]`);
      const editor = page.getByRole('dialog', { name: /stack$/ });
      const openEditor = async (id) => {
        await stacksPage();
        await menuItem(stackCard(id).getByRole('button', { name: 'Editar' }), 'Editar');
        await editor.waitFor({ timeout });
      };
      const editorRow = (index, button) =>
        editor.getByRole('list', { name: 'Orden de arranque' }).getByRole('listitem').nth(index).getByRole('button', { name: button });
      const confirm = page.getByRole('dialog', { name: 'Eliminar' });
      const processesByPid = async () => {
        await key('Control+3');
        await page.getByRole('columnheader', { name: 'PID' }).click();
        await page.locator('[role=row][data-pid] button').first().waitFor({ timeout });
      };
      const killDialog = page.getByRole('dialog', { name: /^¿Terminar/ });
      const openKill = async () => {
        await processesByPid();
        // Lowest first: the row is near the top.
        await page.getByRole('columnheader', { name: 'PID' }).click();
        await focusAndPress(page.locator('[role=row][data-pid="2001"] button'));
        await killDialog.waitFor({ timeout });
      };
      const settingsPage = async () => {
        await key('Control+4');
        await heading(page, 'Ajustes');
      };

      // [case, window size (default 1180×760), steps: each does one keyboard action and says what]
      const small = { width: 760, height: 520 };
      const cases = [
        ['the focused "Con fallos" option goes when its unit is reset', null, async () => {
          await focusAndPress(filter.getByRole('radio', { name: /^Con fallos/ }), 'Space');
          await check('"Con fallos" chosen');
          await page.evaluate(() => {
            window.__shellServices.find((s) => s.name === 'extra-001.service').activeState = 'inactive';
            window.__shellEmit('services-changed', null);
          });
          await filter.getByRole('radio', { name: /^Con fallos/ }).waitFor({ state: 'detached', timeout });
          await check('the option gone');
          // The filter is still a tab stop, so its empty view can be left by keyboard.
          await page.getByRole('searchbox', { name: 'Buscar' }).focus();
          await key('Tab');
          const inFilter = await filter.evaluate((group) => group.contains(document.activeElement));
          if (!inFilter) throw new Error(`Tab from the search went to ${await describeFocus(page)}, not to the status filter`);
        }],
        ['the view control moved with ArrowDown and ArrowUp', null, async () => {
          await focusAndPress(viewControl.getByRole('radio', { name: 'Desarrollo' }), 'ArrowDown');
          await viewControl.getByRole('radio', { name: 'Todos', checked: true }).waitFor({ timeout });
          await check('ArrowDown');
          await key('ArrowUp');
          await viewControl.getByRole('radio', { name: 'Desarrollo', checked: true }).waitFor({ timeout });
        }],
        ['a card\'s switch turned with Space', null, async () => {
          await focusAndPress(card(page, 'extra-003.service').getByRole('switch'), 'Space');
          await whilePending('the switch');
        }],
        ...[['Detener', 'nginx.service', 'Nginx'], ['Reiniciar', 'nginx.service', 'Nginx'], ['Iniciar', 'extra-003.service', 'Extra 3']].map(([item, unit, name]) => [
          `the card menu's "${item}"`, null, async () => {
            await menuItem(menuOf(unit, name), item);
            await whilePending(item);
          }]),
        ['the card menu\'s boot entry', null, () => menuItem(menuOf('nginx.service', 'Nginx'), 'Iniciar con el sistema')],
        ['the card menu\'s "Añadir a favoritos", then "Quitar de favoritos"', null, async () => {
          await menuItem(menuOf('extra-004.service', 'Extra 4'), 'Añadir a favoritos');
          await page.locator('section[aria-labelledby="group-favorites"] article[data-unit="extra-004.service"]').waitFor({ timeout });
          await settle();
          await check('added');
          await menuItem(menuOf('extra-004.service', 'Extra 4'), 'Quitar de favoritos');
          await page.locator('#group-favorites').waitFor({ state: 'detached', timeout });
        }],
        ['the card menu\'s "Detalles", the sheet closed by Escape', null, async () => {
          await menuItem(menuOf('nginx.service', 'Nginx'), 'Detalles');
          await sheet.waitFor({ timeout });
          await check('the sheet open');
          await closeDialog(page, sheet, 'Escape');
        }],
        ['the details sheet closed by its close button', null, async () => {
          await openSheet('nginx.service');
          await closeDialog(page, sheet, 'close button');
        }],
        ...['Iniciar', 'Reiniciar'].map((button) => [`the details sheet's "${button}" pressed with Enter`, null, async () => {
          await openSheet('extra-003.service');
          await focusAndPress(sheet.getByRole('button', { name: button, exact: true }));
          await whilePending(button);
        }]),
        ['the details sheet\'s "Detener" pressed with Enter', null, async () => {
          await openSheet('nginx.service');
          await focusAndPress(sheet.getByRole('button', { name: 'Detener', exact: true }));
          await whilePending('Detener');
        }],
        ['the details sheet\'s favourite button, then Escape', null, async () => {
          await openSheet('extra-004.service');
          await focusAndPress(sheet.getByRole('button', { name: 'Añadir a favoritos' }));
          await check('the star pressed');
          await closeDialog(page, sheet, 'Escape');
        }],
        ...['Escape', 'Cancelar', 'close button'].map((how) => [`the new stack editor closed by ${how}`, null, async () => {
          await stacksPage();
          await focusAndPress(page.getByRole('button', { name: 'Nuevo stack' }).first());
          await editor.waitFor({ timeout });
          await closeDialog(page, editor, how);
        }]),
        ['a new stack saved', null, async () => {
          await stacksPage();
          await focusAndPress(page.getByRole('button', { name: 'Nuevo stack' }).first());
          await page.keyboard.type('Nueva');
          await focusAndPress(editor.getByTestId('editor-candidates').getByRole('button', { name: /Nginx/ }));
          await check('a service chosen');
          await closeDialog(page, editor, 'Guardar');
        }],
        ['the stack menu\'s "Editar", closed by Escape', null, async () => {
          await openEditor('web');
          await closeDialog(page, editor, 'Escape');
        }],
        ['the stack editor\'s "Subir" to the first place', null, async () => {
          await openEditor('web');
          await focusAndPress(editorRow(1, 'Subir'));
        }],
        ['the stack editor\'s "Bajar" to the last place', null, async () => {
          await openEditor('web');
          await focusAndPress(editorRow(1, 'Bajar'));
        }],
        ['the stack editor\'s "Quitar", down to an empty list', null, async () => {
          await openEditor('web');
          for (const index of [1, 1, 0]) {
            await focusAndPress(editorRow(index, 'Quitar'));
            await check(`"Quitar" on row ${index + 1}`);
          }
        }],
        ...['Cancelar', 'Eliminar'].map((how) => [`the stack menu's "Eliminar", then ${how}`, null, async () => {
          await stacksPage();
          await menuItem(stackCard('web').getByRole('button', { name: 'Editar' }), 'Eliminar');
          await confirm.waitFor({ timeout });
          await closeDialog(page, confirm, how);
        }]),
        ['a stack\'s "Iniciar todo" pressed with Enter', null, async () => {
          await stacksPage();
          await focusAndPress(stackCard('web').getByRole('button', { name: 'Iniciar todo' }));
          await whilePending('Iniciar todo');
        }],
        ['a stack\'s "Detener todo" pressed with Enter', null, async () => {
          await stacksPage();
          await focusAndPress(stackCard('db').getByRole('button', { name: 'Detener todo' }));
          await whilePending('Detener todo');
        }],
        ['the process rows moved through by key in a low window, the page scrolled back up', small, async () => {
          await processesByPid();
          await page.locator('[role=row][data-pid] button').first().focus();
          for (const k of ['ArrowDown', 'ArrowDown', 'PageDown', 'End']) {
            await page.evaluate(() => document.querySelector('main')?.scrollTo(0, 0));
            await key(k);
            await settle();
            await check(k);
          }
        }],
        ...['Escape', 'Cancelar', 'Terminar'].map((how) => [`the terminate dialog closed by ${how}`, small, async () => {
          await openKill();
          await closeDialog(page, killDialog, how);
          if (how === 'Terminar') await page.locator('[role=row][data-pid="2001"]').waitFor({ state: 'detached', timeout });
        }]),
        ['the terminate dialog\'s "Terminar" on the one row a search left', null, async () => {
          await processesByPid();
          await page.getByRole('searchbox').fill('2001');
          await page.locator('[role=row][data-pid]').first().waitFor({ timeout });
          await focusAndPress(page.locator('[role=row][data-pid="2001"] button'));
          await closeDialog(page, killDialog, 'Terminar');
          await page.locator('[role=row][data-pid="2001"]').waitFor({ state: 'detached', timeout });
        }],
        ['a page shortcut pressed while a control of the page has the focus, on every page', null, async () => {
          const from = [
            ['Control+2', 'Stacks', () => filter.getByRole('radio', { checked: true })],
            ['Control+3', 'Procesos', () => page.getByRole('button', { name: 'Nuevo stack' }).first()],
            ['Control+4', 'Ajustes', () => page.getByRole('searchbox').first()],
            ['Control+1', 'Servicios', () => page.getByRole('radio', { name: 'Sistema' })],
          ];
          for (const [shortcut, title, control] of from) {
            await control().focus();
            await key(shortcut);
            await heading(page, title);
            await settle();
            await check(`${shortcut} to ${title}`);
          }
        }],
        ['Shift+Tab back up through the stack cards in a low window', small, async () => {
          await stacksPage();
          await stackCard('cola').getByRole('switch').focus();
          for (let press = 1; press <= 20; press++) {
            await key('Shift+Tab');
            await check(`Shift+Tab ${press}`);
          }
        }],
        ['the theme and language chosen with the arrows', null, async () => {
          await settingsPage();
          await focusAndPress(page.getByRole('radio', { name: 'Sistema' }), 'ArrowRight');
          await check('the theme');
          await focusAndPress(page.getByRole('radio', { name: 'Automático' }), 'ArrowLeft');
          await page.getByRole('heading', { level: 1, name: 'Settings' }).waitFor({ timeout });
        }],
      ];

      const failures = [];
      for (const [name, size, steps] of cases) {
        // GUARD_ONLY=<part of a case name> runs those cases alone, when looking into one.
        if (process.env.GUARD_ONLY && !name.includes(process.env.GUARD_ONLY)) continue;
        await page.setViewportSize(size ?? { width: 1180, height: 760 });
        await page.goto(url);
        await card(page, 'nginx.service').waitFor({ timeout });
        try {
          await steps();
          await settle();
          await check('at the end');
        } catch (error) {
          failures.push(`${name}: ${String(error?.message ?? error).split('\n')[0]}`);
        }
      }
      for (const failure of failures) console.log(`    ${failure}`);
      assert.equal(failures.length, 0, `${failures.length} of ${cases.length} cases lost the focus`);
    },
  },
  {
    name: 'screenshots of every page in both themes',
    async run({ page, artifacts }) {
      // A stack makes the stacks page worth looking at.
      await page.getByRole('button', { name: 'Crear stack «LEMP»' }).click();
      await heading(page, 'Stacks');
      for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        for (const [index, [, title]] of pageTitles.entries()) {
          await page.keyboard.press(`Control+${index + 1}`);
          await heading(page, title);
          await page.waitForTimeout(400);
          await page.screenshot({ path: join(artifacts, `${index + 1}-${title.toLowerCase()}-${scheme}.png`) });
        }
      }
    },
  },
];
