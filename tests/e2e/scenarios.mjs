// The scenarios: each drives the real window and checks what the page shows against what the
// booted systemd (or the file system, the tray, the X display) reports.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { Page, replaceText } from './lib/page.mjs';
import { pngSize } from './lib/png.mjs';
import { alive, App, configPath, freshHome, readConfig, runDirect, savePicture, sleep, startDirect, systemd, tier, tray, waitFor, xwindow } from './lib/system.mjs';
import { BROKEN_LINE, descriptionOf, RELEASE_FILE, units } from './units.mjs';

// Starts the application in `home`, waits for its page, runs `body`, takes the end picture (a
// failed or impossible capture says why and takes the X screen instead) and ends the
// application whatever happens.
async function withApp(ctx, home, body, options = {}) {
  const app = await App.launch(home, options);
  ctx.apps.push(app);
  try {
    await app.ready();
    return await body(app, new Page(app.session));
  } finally {
    await app.screenshot(`${ctx.name}-${ctx.apps.length}`).catch(() => {});
    await app.quit();
  }
}

const stopAll = (...names) => names.forEach((n) => systemd.systemctl('stop', n));

export const scenarios = [
  {
    // What the other scenarios rely on from the driver client (lib/webdriver.mjs).
    name: 'driver-client',
    async run(ctx) {
      await withApp(ctx, freshHome(ctx.name), async (app, page) => {
        // Pictures of a page where nothing changes, one after the other.
        await sleep(3000);
        const viewport = await app.session.execute('return [window.innerWidth, window.innerHeight]');
        for (let i = 1; i <= 2; i += 1) {
          assert.deepEqual(pngSize(await app.session.screenshot()), viewport, `capture ${i} is the page`);
        }

        // An element whose node the page replaced between two commands is found again.
        const nav = await page.byText('nav[aria-label="Principal"] button', 'Procesos', { partial: true });
        const label = await nav.find('span.flex-1');
        // An equal node in its place, as a re-rendered list puts fresh rows in place of old ones.
        await app.session.execute(`const [node] = arguments;
          const copy = node.cloneNode(true);
          copy.addEventListener('click', () => { window.hvClicks = (window.hvClicks ?? 0) + 1; });
          node.replaceWith(copy);`, nav);
        assert.equal(await label.text(), 'Procesos');
        await nav.click();
        assert.equal(await app.session.execute('return window.hvClicks ?? 0'), 1);
      });
    },
  },

  {
    name: 'services-list-and-search',
    async run(ctx) {
      await withApp(ctx, freshHome(ctx.name), async (app, page) => {
        // The development view: every test unit of a development category, in its group.
        for (const [unit, [category, displayName]] of Object.entries(units)) {
          if (category === 'system' || category === 'network') continue;
          await page.card(unit);
          const info = await page.cardInfo(unit);
          assert.equal(info.group, `group-${category}`, `${unit} group`);
          assert.equal(info.name, displayName, `${unit} display name`);
          assert.equal(info.description, descriptionOf(unit), `${unit} description`);
          assert.equal(info.switchOn, systemd.activeState(unit) === 'active', `${unit} switch follows systemd`);
        }
        const heading = await page.byText('h2#group-database', 'Bases de datos', { partial: true });
        assert.ok(heading);

        // The full view holds the system category; search narrows it by a fuzzy query that is
        // not a substring of any field.
        await page.choose('Servicios', 'Todos');
        await page.search('hv2brkn');
        await waitFor('only the broken unit among the test units', async () => {
          const shown = (await page.visibleUnits()).filter((u) => u in units);
          return shown.length === 1 && shown[0] === 'hve2e-broken.service';
        });
        const broken = await page.cardInfo('hve2e-broken.service');
        assert.equal(broken.group, 'group-system');
        assert.equal(broken.description, descriptionOf('hve2e-broken.service'));

        // The machine's own unit files are listed too, with systemd's description.
        await page.search('systemd-journald.service');
        await page.card('systemd-journald.service');
        const journald = await page.cardInfo('systemd-journald.service');
        assert.equal(journald.group, 'group-system');
        assert.equal(journald.description, systemd.property('systemd-journald.service', 'Description'));

        // A fuzzy query over a description word.
        await page.search('srvlt bx');
        await waitFor('the servlet unit', async () => (await page.visibleUnits()).includes('tomcat-hve2e.service'));
        assert.ok(!(await page.visibleUnits()).includes('redis-hve2e.service'));
      });
    },
  },

  {
    name: 'service-switch-start-stop',
    async run(ctx) {
      const unit = 'redis-hve2e.service';
      stopAll(unit);
      await withApp(ctx, freshHome(ctx.name), async (app, page) => {
        await page.card(unit);
        assert.equal((await page.cardInfo(unit)).switchOn, false);
        const toggle = await app.session.find(`article[data-unit="${unit}"] [role=switch]`);
        assert.equal(await toggle.attribute('aria-label'), 'Encender o apagar Redis');

        await toggle.click();
        const started = await page.toast('Redis está en ejecución');
        assert.equal(started.type, 'success');
        await systemd.waitState(unit, 'active', 5000);
        await waitFor('the card to show it running', async () => (await page.cardInfo(unit)).text.includes('En ejecución'));
        assert.equal((await page.cardInfo(unit)).switchOn, true);

        await toggle.click();
        const stopped = await page.toast('Redis se ha detenido');
        assert.equal(stopped.type, 'success');
        await systemd.waitState(unit, 'inactive', 5000);
        await waitFor('the card to show it stopped', async () => {
          const info = await page.cardInfo(unit);
          return !info.switchOn && info.text.includes('Detenido');
        });

        // A change made outside the program reaches the card by itself.
        systemd.systemctl('start', unit);
        await waitFor('the card to follow a start from outside', async () => {
          const info = await page.cardInfo(unit);
          return info.switchOn && info.text.includes('En ejecución');
        });
        systemd.systemctl('stop', unit);
        await waitFor('the card to follow a stop from outside', async () => !(await page.cardInfo(unit)).switchOn);
      });
    },
  },

  {
    name: 'failing-unit-toast-and-logs',
    async run(ctx) {
      const unit = 'hve2e-broken.service';
      systemd.systemctl('reset-failed', unit);
      await withApp(ctx, freshHome(ctx.name), async (app, page) => {
        await page.choose('Servicios', 'Todos');
        await page.search('hve2e-broken');
        await page.card(unit);
        const toggle = await app.session.find(`article[data-unit="${unit}"] [role=switch]`);
        await toggle.click();

        const toast = await page.toast('hve2e-broken');
        assert.equal(toast.type, 'error');
        assert.equal(toast.title, 'hve2e-broken');
        assert.equal(toast.description, 'El servicio no pudo completar la operación. Revisa sus registros.');
        assert.equal(systemd.activeState(unit), 'failed');
        assert.ok(systemd.journal(unit).includes(BROKEN_LINE), 'the journal holds the unit output');

        await page.clickToastButton('hve2e-broken', 'Ver registros',
          () => app.session.execute(`return document.querySelector('[role=dialog]') !== null`));
        const sheet = await page.dialog();
        await waitFor('the journal line in the details sheet', async () =>
          app.session.execute(`return document.querySelector('[role=dialog] [data-testid=logs]')?.textContent.includes(arguments[0])`, BROKEN_LINE));
        const lines = await app.session.execute(
          `return [...document.querySelectorAll('[role=dialog] [data-testid=logs] > div')].map((d) => d.textContent)`);
        const line = lines.find((l) => l.includes(BROKEN_LINE));
        // short-iso lines: a timestamp, the host, the unit's process and the text.
        assert.match(line, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\S* \S+ \S+: /);
        assert.ok((await sheet.text()).includes('Con fallos'), 'the sheet shows the failed state');
        await waitFor('the card to show the failure', async () => (await page.cardInfo(unit)).text.includes('Con fallos'));
      });
      systemd.systemctl('reset-failed', unit);
    },
  },

  {
    name: 'restart-refreshes-details-sheet',
    async run(ctx) {
      // Each start writes its own run's id to the journal before the start job ends ("$$" is "$").
      const unit = 'hve2e-restart.service';
      systemd.writeUnit(unit, `[Unit]
Description=Halvern e2e unit that logs each start

[Service]
Type=simple
ExecStartPre=/bin/sh -c 'echo "hve2e-restart run $$INVOCATION_ID"'
ExecStart=/bin/sleep infinity
`);
      const current = () => ({ pid: systemd.property(unit, 'MainPID'), line: `hve2e-restart run ${systemd.property(unit, 'InvocationID')}` });
      const sheetShows = async (app, { pid, line }) => {
        const shown = await app.session.execute(
          `const dialog = document.querySelector('[role=dialog]');
           const tile = [...(dialog?.querySelectorAll('div') ?? [])].find((d) => d.firstElementChild?.textContent.trim() === 'PID');
           return { pid: tile?.lastElementChild.textContent.trim() ?? null,
             logs: dialog?.querySelector('[data-testid=logs]')?.textContent ?? '' };`);
        return shown.pid === pid && shown.logs.includes(line);
      };
      systemd.systemctl('start', unit);
      try {
        await systemd.waitState(unit, 'active', 5000);
        await withApp(ctx, freshHome(ctx.name), async (app, page) => {
          await page.choose('Servicios', 'Todos');
          await page.search('hve2e-restart');
          await page.card(unit);
          await (await app.session.find(`article[data-unit="${unit}"] button[aria-label="Detalles"]`)).click();
          await page.dialog();
          const before = current();
          await waitFor('the sheet to show the running process and its start', () => sheetShows(app, before));

          await page.click('[role=dialog] button', 'Reiniciar');
          assert.equal((await page.toast('hve2e-restart se ha reiniciado')).type, 'success');
          const after = current();
          assert.notEqual(after.pid, before.pid, 'systemd runs a new main process');
          // The logs have no timer: only a fetch made after the restart brings its line.
          await waitFor('the sheet to show the new process and its start', () => sheetShows(app, after));
        });
      } finally {
        stopAll(unit);
      }
    },
  },

  {
    name: 'boot-switch-enable-disable',
    async run(ctx) {
      const unit = 'hve2e-boot.service';
      assert.equal(systemd.isEnabled(unit), 'disabled');
      await withApp(ctx, freshHome(ctx.name), async (app, page) => {
        await page.choose('Servicios', 'Todos');
        await page.search('hve2e-boot');
        await page.card(unit);
        await (await app.session.find(`article[data-unit="${unit}"] button[aria-label="Detalles"]`)).click();
        await page.dialog();
        const boot = await app.session.waitFind('[role=dialog] [role=switch][aria-label="Iniciar con el sistema"]');
        assert.equal(await boot.attribute('aria-checked'), 'false');

        await boot.click();
        assert.equal((await page.toast('hve2e-boot arrancará con el sistema')).type, 'success');
        await waitFor('systemd to report it enabled', () => systemd.isEnabled(unit) === 'enabled');
        await waitFor('the switch to show it on', async () => (await boot.attribute('aria-checked')) === 'true');
        await waitFor('the card to show the boot mark', () =>
          app.session.execute(`return document.querySelector('article[data-unit="${unit}"] [aria-label="Arranca con el sistema"]') !== null`));

        await boot.click();
        assert.equal((await page.toast('hve2e-boot ya no arrancará con el sistema')).type, 'success');
        await waitFor('systemd to report it disabled', () => systemd.isEnabled(unit) === 'disabled');
        await waitFor('the switch to show it off', async () => (await boot.attribute('aria-checked')) === 'false');
      });
    },
  },

  {
    name: 'stack-create-run-restart',
    async run(ctx) {
      const members = ['tomcat-hve2e.service', 'kafka-hve2e.service', 'pm2-hve2e.service'];
      stopAll(...members);
      const home = freshHome(ctx.name);
      await withApp(ctx, home, async (app, page) => {
        await page.nav('Stacks');
        await page.click('main button', 'Nuevo stack');
        await page.dialog();
        const name = await app.session.waitFind('[role=dialog] input:not([type=search])');
        await name.type('Pila e2e');
        const search = await app.session.find('[role=dialog] input[type=search]');
        for (const unit of members) {
          await replaceText(search, unit.replace('.service', ''));
          await page.click('[data-testid=editor-candidates] button', unit, { partial: true });
        }
        const order = await app.session.execute(
          `return [...document.querySelectorAll('[role=dialog] ol li')].map((li) => li.textContent)`);
        assert.deepEqual(order.map((t) => t.replace(/^\d+/, '')), ['Apache Tomcat', 'Apache Kafka', 'PM2']);
        await page.click('[role=dialog] button', 'Guardar');
        await waitFor('the editor to close', async () => !(await app.session.execute(`return document.querySelector('[role=dialog]') !== null`)));

        const card = await app.session.waitFind('article[data-stack="pila-e2e"]');
        await waitFor('config.json to hold the stack', () => readConfig(home)?.stacks?.length === 1);
        assert.deepEqual(readConfig(home).stacks[0], {
          id: 'pila-e2e', name: 'Pila e2e', color: '#6366f1', units: members, startOnLaunch: false,
        });

        let since = systemd.now();
        await (await page.byText('article[data-stack="pila-e2e"] button', 'Iniciar todo')).click();
        assert.equal((await page.toast('Stack «Pila e2e» iniciado')).type, 'success');
        for (const unit of members) assert.equal(systemd.activeState(unit), 'active', unit);
        assert.deepEqual(systemd.jobsDone(members, 'start', since), members, 'started in list order');
        await waitFor('the card to count 3/3', async () => (await card.text()).includes('3/3 en ejecución'));

        since = systemd.now();
        await (await page.byText('article[data-stack="pila-e2e"] button', 'Detener todo')).click();
        assert.equal((await page.toast('Stack «Pila e2e» detenido')).type, 'success');
        for (const unit of members) assert.equal(systemd.activeState(unit), 'inactive', unit);
        assert.deepEqual(systemd.jobsDone(members, 'stop', since), [...members].reverse(), 'stopped in reverse order');
        await waitFor('the card to count 0/3', async () => (await card.text()).includes('0/3 en ejecución'));
      });

      // A new start of the program reads the stack back, in the page and in the tray menu.
      await withApp(ctx, home, async (app, page) => {
        await page.nav('Stacks');
        const card = await app.session.waitFind('article[data-stack="pila-e2e"]');
        const text = await card.text();
        for (const name of ['Pila e2e', 'Apache Tomcat', 'Apache Kafka', 'PM2']) assert.ok(text.includes(name), name);
        await waitFor('the tray menu to list the stack', () => tray.labels().includes('▶  Iniciar Pila e2e'));
        assert.deepEqual(tray.labels(), ['Abrir Service Halvern', '▶  Iniciar Pila e2e', '■  Detener Pila e2e', 'Salir']);

        // The tray's start item runs the stack and the page reports it.
        tray.click('▶  Iniciar Pila e2e');
        assert.equal((await page.toast('Stack «Pila e2e» iniciado')).type, 'success');
        for (const unit of members) await systemd.waitState(unit, 'active', 5000);
        tray.click('■  Detener Pila e2e');
        assert.equal((await page.toast('Stack «Pila e2e» detenido')).type, 'success');
        for (const unit of members) await systemd.waitState(unit, 'inactive', 5000);
      });
    },
  },

  {
    // Keys go to the focused element, as a user's do; a closed sheet gives the focus back.
    name: 'details-sheet-focus-return',
    async run(ctx) {
      const unit = 'redis-hve2e.service';
      const [ENTER, ESCAPE, TAB] = ['\uE007', '\uE00C', '\uE004'];
      await withApp(ctx, freshHome(ctx.name), async (app, page) => {
        const press = async (key) => {
          await app.session.cmd('POST', '/actions', {
            actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
          });
          await app.session.cmd('DELETE', '/actions');
        };
        await page.card(unit);
        const details = await app.session.find(`article[data-unit="${unit}"] button[aria-label="Detalles"]`);
        const focused = () => app.session.execute(
          `const e = document.activeElement;
           return e === document.body ? 'the body' : (e.getAttribute('aria-label') ?? e.textContent) + ' in ' + (e.closest('[data-unit]')?.dataset.unit ?? e.closest('[role=dialog]')?.getAttribute('role') ?? 'the page');`);
        const sheetShown = () => app.session.execute(`return document.querySelector('[role=dialog]') !== null`);
        for (const [how, close] of [
          ['Escape', () => press(ESCAPE)],
          ['the close button', async () => (await app.session.find('[role=dialog] button[aria-label="Cerrar"]')).click()],
        ]) {
          await app.session.execute('arguments[0].focus()', details);
          await press(ENTER);
          await waitFor('the details sheet', sheetShown);
          await waitFor('the focus inside the sheet', async () => (await focused()).endsWith(' in dialog'));
          await close();
          await waitFor('the sheet to close', async () => !(await sheetShown()));
          await waitFor(`the focus back on the details button after ${how}`, async () => (await focused()) === `Detalles in ${unit}`);
        }
        // The next Tab goes on from the card, not from the sidebar.
        await press(TAB);
        assert.equal(await focused(), `Más acciones para Redis in ${unit}`);
      });
    },
  },

  {
    // WebKit drops the focus on the body when the focused node goes, without a blur.
    name: 'toast-over-sheet-by-keyboard',
    async run(ctx) {
      const broken = 'hve2e-broken.service';
      systemd.systemctl('reset-failed', broken);
      await withApp(ctx, freshHome(ctx.name), async (app, page) => {
        const keys = async (...sequence) => {
          const actions = [...sequence.map((value) => ({ type: 'keyDown', value })), ...sequence.reverse().map((value) => ({ type: 'keyUp', value }))];
          await app.session.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
          await app.session.cmd('DELETE', '/actions');
        };
        const [ALT, ENTER, TAB] = ['\uE00A', '\uE007', '\uE004'];
        const focusIn = () => app.session.execute(
          `const e = document.activeElement;
           return e.closest('[data-sonner-toaster]') ? 'toasts' : e.closest('[role=dialog]') ? 'dialog' : e === document.body ? 'body' : 'page';`);
        const sheetOf = () => app.session.execute(`return document.querySelector('[role=dialog] h2.sr-only')?.textContent ?? null`);
        await page.choose('Servicios', 'Todos');
        // The two units of the system group that the test made.
        await page.search('hve2e-b');
        await page.card(broken);
        // Two failures: the toast used later is not the last one, so the region stays.
        const toasts = () => app.session.execute(`return document.querySelectorAll('[data-sonner-toast]:not([data-removed=true])').length`);
        const toggle = await app.session.find(`article[data-unit="${broken}"] [role=switch]`);
        for (const count of [1, 2]) {
          // A switch whose action runs keeps the focus: it is disabled through aria-disabled.
          await waitFor('the switch to be free', async () => (await toggle.attribute('aria-disabled')) === null && (await toggle.attribute('disabled')) === null);
          await toggle.click();
          await waitFor(`failure toast ${count}`, async () => (await toasts()) === count);
        }
        // Another unit's sheet opens under the failure toast.
        await (await app.session.find('article[data-unit="hve2e-boot.service"] button[aria-label="Detalles"]')).click();
        await waitFor('the other unit\'s sheet', async () => (await sheetOf()) === 'hve2e-boot.service');

        await keys(ALT, 't');
        await waitFor('the region\'s shortcut to move the focus into the toasts', async () => (await focusIn()) === 'toasts');
        await waitFor('Tab to reach the logs button', async () => {
          if ((await app.session.execute('return document.activeElement.textContent')) === 'Ver registros') return true;
          await keys(TAB);
          return false;
        }, { timeout: 5000 });
        await keys(ENTER);
        await waitFor('the sheet to show the failed unit', async () => (await sheetOf()) === broken);
        await waitFor('the used toast to go', async () => (await toasts()) === 1);
        await waitFor('the focus back in the sheet', async () => (await focusIn()) === 'dialog', { timeout: 3000 });
      });
      systemd.systemctl('reset-failed', broken);
    },
  },

  {
    name: 'stack-start-on-launch',
    async run(ctx) {
      const members = ['syncthing-hve2e.service', 'varnish-hve2e.service'];
      stopAll(...members);
      systemd.inside(['rm', '-f', RELEASE_FILE]);
      const home = freshHome(ctx.name, {
        favorites: [],
        stacks: [{ id: 'arranque', name: 'Arranque e2e', color: '#22c55e', units: members, startOnLaunch: false }],
        settings: { theme: 'system', language: '', closeToTray: false },
      });
      // Marked through the page's switch.
      await withApp(ctx, home, async (app, page) => {
        await page.nav('Stacks');
        const toggle = await app.session.waitFind('article[data-stack="arranque"] [role=switch]');
        assert.equal(await toggle.attribute('aria-checked'), 'false');
        await toggle.click();
        await waitFor('config.json to mark it', () => readConfig(home)?.stacks?.[0]?.startOnLaunch === true);
      });
      for (const unit of members) assert.equal(systemd.activeState(unit), 'inactive', `${unit} before the next start`);

      await withApp(ctx, home, async (app, page) => {
        // The first unit's job waits for the release; the page is up by now.
        await waitFor('the stack to begin', () => systemd.activeState(members[0]) === 'activating');
        systemd.touch(RELEASE_FILE);
        const toast = await page.toast('Stack «Arranque e2e» iniciado');
        assert.equal(toast.type, 'success');
        for (const unit of members) assert.equal(systemd.activeState(unit), 'active', unit);
      });
      stopAll(...members);
    },
  },

  {
    // A run still going when the page is left and shown again: still shown, and not sent twice.
    name: 'stack-run-kept-across-pages',
    async run(ctx) {
      const unit = 'syncthing-hve2e.service';
      stopAll(unit);
      systemd.inside(['rm', '-f', RELEASE_FILE]);
      const home = freshHome(ctx.name, {
        favorites: [],
        stacks: [{ id: 'lenta', name: 'Lenta e2e', color: '#6366f1', units: [unit], startOnLaunch: false }],
        settings: { theme: 'system', language: '', closeToTray: false },
      });
      await withApp(ctx, home, async (app, page) => {
        await page.nav('Stacks');
        await page.click('article[data-stack="lenta"] button', 'Iniciar todo');
        // Its start job waits for the release.
        await waitFor('the unit to be starting', () => systemd.activeState(unit) === 'activating');
        await page.nav('Servicios');
        await page.nav('Stacks');
        const runButtons = () => app.session.execute(
          `return [...document.querySelectorAll('article[data-stack="lenta"] button')]
             .filter((b) => ['Iniciar todo', 'Detener todo'].includes(b.textContent.trim()))
             .map((b) => ({ text: b.textContent.trim(), disabled: b.disabled || b.getAttribute('aria-disabled') === 'true',
                            spinning: b.querySelector('.animate-spin') !== null }))`);
        await waitFor('the card', async () => (await runButtons()).length === 2);
        assert.deepEqual(await runButtons(), [
          { text: 'Iniciar todo', disabled: true, spinning: true },
          { text: 'Detener todo', disabled: true, spinning: false },
        ]);
        // A click on it sends nothing more.
        await app.session.execute(
          `[...document.querySelectorAll('article[data-stack="lenta"] button')].find((b) => b.textContent.trim() === 'Iniciar todo').click()`);
        systemd.touch(RELEASE_FILE);
        assert.equal((await page.toast('Stack «Lenta e2e» iniciado')).type, 'success');
        await sleep(2000);
        const toasts = await app.session.execute(
          `return [...document.querySelectorAll('[data-sonner-toast]')].filter((t) => t.textContent.includes('Stack «Lenta e2e»')).length`);
        assert.equal(toasts, 1, 'the run was sent twice');
        await waitFor('the buttons to be free again', async () => (await runButtons()).every((b) => !b.spinning));
      });
      stopAll(unit);
    },
  },

  {
    // Its only unit fails at once, before the page listens and before the page has read the
    // configuration: the result waits for the page and is worded in the configuration's language
    // (the web view's own language here is "C", which the automatic setting reads as Spanish).
    name: 'stack-start-on-launch-fails-at-once',
    async run(ctx) {
      const unit = 'hve2e-broken.service';
      for (const [language, text] of [
        ['', `Stack «Rota e2e»: falló ${unit}`],
        ['en', `“Rota e2e” stack: ${unit} failed`],
      ]) {
        systemd.systemctl('reset-failed', unit);
        const home = freshHome(`${ctx.name}-${language || 'auto'}`, {
          favorites: [],
          stacks: [{ id: 'rota', name: 'Rota e2e', color: '#ef4444', units: [unit], startOnLaunch: true }],
          settings: { theme: 'system', language, closeToTray: false },
        });
        try {
          await withApp(ctx, home, async (app, page) => {
            assert.equal((await page.toast(text)).type, 'error', `language ${JSON.stringify(language)}`);
            assert.equal(systemd.activeState(unit), 'failed');
            assert.deepEqual(await app.session.execute(
              `return [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent).filter((t) => t.includes('Rota e2e'))`),
              [text], 'shown once, in that language only');
          });
        } finally {
          systemd.systemctl('reset-failed', unit);
        }
      }
    },
  },

  {
    // Another tool wrote two stacks with the same id: each is started, stopped and run as itself,
    // at launch, from the tray and from its card.
    name: 'stacks-sharing-an-id',
    async run(ctx) {
      const [unitA, unitB] = ['redis-hve2e.service', 'podman-hve2e.service'];
      stopAll(unitA, unitB);
      const home = freshHome(ctx.name, {
        favorites: [],
        stacks: [
          { id: 'dup', name: 'Dup A', color: '#22c55e', units: [unitA], startOnLaunch: false },
          { id: 'dup', name: 'Dup B', color: '#ef4444', units: [unitB], startOnLaunch: true },
        ],
        settings: { theme: 'system', language: '', closeToTray: false },
      });
      try {
        await withApp(ctx, home, async (app, page) => {
          assert.equal((await page.toast('Stack «Dup B» iniciado')).type, 'success');
          assert.deepEqual([systemd.activeState(unitA), systemd.activeState(unitB)], ['inactive', 'active'], 'launch starts the marked one');

          await waitFor('the tray menu', () => tray.labels().includes('■  Detener Dup B'));
          tray.click('■  Detener Dup B');
          assert.equal((await page.toast('Stack «Dup B» detenido')).type, 'success');
          assert.deepEqual([systemd.activeState(unitA), systemd.activeState(unitB)], ['inactive', 'inactive'], 'the tray stops the one clicked');

          await page.nav('Stacks');
          await app.session.waitFind('article[data-stack="dup"]');
          await waitFor('both cards', async () => (await app.session.execute(`return document.querySelectorAll('article[data-stack="dup"]').length`)) === 2);
          // The card offers the run once the page has seen the tray's stop.
          const startDupB = `const card = [...document.querySelectorAll('article[data-stack="dup"]')].find((a) => a.textContent.includes('Dup B'));
            return [...card.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Iniciar todo');`;
          await waitFor('Dup B to offer "Iniciar todo"', async () => app.session.execute(
            `const button = (() => { ${startDupB} })(); return !button.disabled && button.getAttribute('aria-disabled') !== 'true';`));
          await app.session.execute(`(() => { ${startDupB} })().click();`);
          await systemd.waitState(unitB, 'active', 10000);
          assert.deepEqual([systemd.activeState(unitA), systemd.activeState(unitB)], ['inactive', 'active'], 'a card runs its own stack');
        });
      } finally {
        stopAll(unitA, unitB);
      }
    },
  },

  {
    // Written in Latin-1 by another tool: set aside byte for byte, never overwritten.
    name: 'config-not-utf8-set-aside',
    async run(ctx) {
      const home = freshHome(ctx.name);
      fs.mkdirSync(path.dirname(configPath(home)), { recursive: true });
      const latin1 = Buffer.from(JSON.stringify({
        favorites: ['tomcat-hve2e.service'],
        stacks: [{ id: 'cafe', name: 'Café web', color: '#22c55e', units: ['tomcat-hve2e.service'], startOnLaunch: false }],
        settings: { theme: 'light', language: '', closeToTray: false },
      }, null, 2), 'latin1');
      fs.writeFileSync(configPath(home), latin1);
      await withApp(ctx, home, async (app) => {
        assert.match(app.log(), /warning.*halvern_core::config.*Configuración inválida \(text is not valid UTF-8 at line 8 column 19\), se crea una copia \.bak/);
        assert.equal(fs.existsSync(configPath(home)), false);
        assert.ok(fs.readFileSync(`${configPath(home)}.bak`).equals(latin1), 'the .bak holds the bytes as they were');
      });
    },
  },

  {
    name: 'saved-theme-from-the-start',
    async run(ctx) {
      const home = freshHome(ctx.name, {
        favorites: [],
        stacks: [],
        settings: { theme: 'dark', language: '', closeToTray: false },
      });
      await withApp(ctx, home, async (app) => {
        // Read before the window was made and handed to the page with the bridge, on a desktop
        // without a dark preference.
        assert.equal(await app.session.execute('return window.__HALVERN__.theme'), 'dark');
        assert.equal(await app.session.execute("return matchMedia('(prefers-color-scheme: dark)').matches"), false);
        assert.equal(await app.session.execute("return document.documentElement.classList.contains('dark')"), true);
        assert.equal(await app.session.execute('return getComputedStyle(document.body).backgroundColor'), 'rgb(13, 13, 18)');
      });
    },
  },

  {
    name: 'processes-terminate',
    async run(ctx) {
      const program = path.join(tier.work, 'hve2e-victim');
      fs.copyFileSync('/bin/sleep', program);
      fs.chmodSync(program, 0o755);
      const victim = spawn(program, ['900'], { stdio: 'ignore' });
      const ended = new Promise((resolve) => victim.on('exit', (code, signal) => resolve({ code, signal })));
      try {
        await withApp(ctx, freshHome(ctx.name), async (app, page) => {
          await page.nav('Procesos');
          await page.search(String(victim.pid));
          // Search ranks by score: the exact id comes first.
          await waitFor('the spawned process to lead the list', () => app.session.execute(
            `const rows = [...document.querySelectorAll('[role=row][data-pid]')];
             rows.sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
             return rows[0]?.getAttribute('data-pid') === arguments[0];`, String(victim.pid)));
          // By its pid: a command on a row whose node the page has replaced finds the row again.
          const row = await app.session.waitFind(`[role=row][data-pid="${victim.pid}"]`);
          const rowText = await row.text();
          assert.ok(rowText.includes('hve2e-victim'), rowText);
          assert.ok(rowText.includes(`${program} 900`), 'the command line is shown');
          assert.ok(rowText.includes('root'), 'the user is shown');

          await row.hover();
          await (await row.find('button[aria-label="Terminar hve2e-victim"]')).click();
          await page.dialog();
          assert.ok((await page.dialogText()).includes(`¿Terminar «hve2e-victim» (PID ${victim.pid})?`));
          await page.click('[role=dialog] button', 'Terminar');
          assert.equal((await page.toast('Señal enviada a hve2e-victim')).type, 'success');
          const how = await Promise.race([ended, sleep(10000).then(() => null)]);
          assert.deepEqual(how, { code: null, signal: 'SIGTERM' });
          await waitFor('the row to go', async () => (await app.session.findAll(`[role=row][data-pid="${victim.pid}"]`)).length === 0);
        });
      } finally {
        if (alive(victim.pid)) victim.kill('SIGKILL');
      }
    },
  },

  {
    // The smallest window, remembered from a last run: the sidebar leaves the page 520 px.
    name: 'processes-smallest-window',
    async run(ctx) {
      const home = freshHome(ctx.name);
      const stateDir = path.join(home, '.config', 'dev.halvern.ServiceHalvern');
      fs.mkdirSync(stateDir, { recursive: true });
      const geometry = { width: 760, height: 520, x: 0, y: 0, prev_x: 0, prev_y: 0, maximized: false, visible: true, decorated: true, fullscreen: false };
      fs.writeFileSync(path.join(stateDir, '.window-state.json'), JSON.stringify({ main: geometry }));
      await withApp(ctx, home, async (app, page) => {
        assert.deepEqual(await app.session.execute('return [window.innerWidth, window.innerHeight]'), [760, 520]);
        await page.nav('Procesos');
        await app.session.waitFind('[role=row][data-pid]');

        // The machine's own figures, each whole.
        const figures = await waitFor('the three stat figures', () => app.session.execute(
          `const shown = [...document.querySelectorAll('p.tabular-nums.font-semibold')];
           return shown.length === 3 ? shown.map((p) => ({ text: p.textContent, shown: p.clientWidth, needs: p.scrollWidth })) : null;`));
        assert.deepEqual(figures.filter((f) => f.needs > f.shown), [], JSON.stringify(figures));

        // Tab from the CPU header to the memory one: the clipped header scrolls to show it, and
        // the rows, scrollbar and all, come along.
        await (await page.byText('button[role=columnheader]', 'CPU')).type('\uE004');
        await waitFor('the memory header to have the focus', () => app.session.execute(
          `return document.activeElement?.textContent.trim() === 'Memoria'`));
        const columns = `const header = document.querySelector('[role=row]:not([data-pid])');
          const row = [...document.querySelectorAll('[role=row][data-pid]')].sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)[0];
          const lefts = (r) => [...r.children].map((cell) => Math.round(cell.getBoundingClientRect().left));
          return { header: lefts(header), row: lefts(row), scrolled: header.parentElement.scrollLeft };`;
        const inStep = (c) => c.header.join() === c.row.join() ? c : null;
        const focused = await waitFor('header and rows in step', async () => inStep(await app.session.execute(columns)), { timeout: 5000 });
        assert.ok(focused.scrolled > 0, JSON.stringify(focused));
        // Scrolled back from the rows, the header follows to the start.
        await app.session.execute(`document.querySelector('[data-testid=process-scroller]').scrollLeft = 0`);
        const back = await waitFor('header and rows back at the start', async () => {
          const c = inStep(await app.session.execute(columns));
          return c?.scrolled === 0 ? c : null;
        }, { timeout: 5000 });
        assert.equal(back.header[0], back.row[0]);
      });
    },
  },

  {
    name: 'settings-language-and-close-to-tray',
    async run(ctx) {
      const home = freshHome(ctx.name);
      await withApp(ctx, home, async (app, page) => {
        assert.deepEqual(tray.labels(), ['Abrir Service Halvern', 'Salir']);
        await page.nav('Ajustes');
        await page.choose('Idioma', 'English');
        await waitFor('the page in English', async () =>
          JSON.stringify(await page.navLabels()) === JSON.stringify(['Services', 'Stacks', 'Processes', 'Settings']));
        assert.equal(await page.connectionText(), 'systemd connected');
        await page.byText('main h1', 'Settings');
        await waitFor('config.json to say en', () => readConfig(home)?.settings?.language === 'en');
        await waitFor('the tray menu in English', () => JSON.stringify(tray.labels()) === JSON.stringify(['Open Service Halvern', 'Quit']));

        // Close to tray: the close hides the window, the program stays, a second launch shows it.
        const closeToTray = await app.session.waitFind('[role=switch][aria-label="Close to tray"]');
        await closeToTray.click();
        await waitFor('config.json to say closeToTray', () => readConfig(home)?.settings?.closeToTray === true);
        assert.equal(xwindow.state(), 'viewable');
        xwindow.close();
        await waitFor('the window to hide', () => xwindow.state() === 'hidden');
        await sleep(500);
        assert.ok(alive(app.pid), 'the program keeps running');

        const second = await runDirect(home);
        assert.equal(second.code, 0, `second launch status; stderr: ${second.stderr}`);
        await waitFor('the window to come back', () => xwindow.state() === 'viewable');
        assert.ok(alive(app.pid));
        assert.equal(await page.connectionText(), 'systemd connected');

        // The tray's first entry brings it back too.
        xwindow.close();
        await waitFor('the window to hide again', () => xwindow.state() === 'hidden');
        tray.click('Open Service Halvern');
        await waitFor('the tray entry to show it', () => xwindow.state() === 'viewable');
      });
    },
  },

  {
    // Started as a desktop starts it, without WebDriver: the tray's last entry ends it with 0.
    name: 'tray-quit',
    async run(ctx) {
      const home = freshHome(ctx.name);
      const launch = startDirect(home, { timeout: 90000 });
      try {
        await waitFor('the window', () => xwindow.state() === 'viewable', { timeout: 60000 });
        await waitFor('the page in the window', () => xwindow.painted(), { timeout: 30000 });
        await waitFor('the tray menu', () => tray.labels().includes('Salir'), { timeout: 30000 });
      } catch (error) {
        throw new Error(`${error.message}\n  the program's log:\n${launch.stderr()}`);
      }
      // No driver here: the picture is the X screen's.
      savePicture(`${ctx.name}-1`);
      tray.click('Salir', { ends: true });
      const { code, signal, stderr } = await launch.exit;
      assert.deepEqual({ code, signal }, { code: 0, signal: null }, stderr);
      assert.equal(xwindow.state(), 'absent');
    },
  },

  {
    name: 'no-systemd',
    async run(ctx) {
      const home = freshHome(ctx.name);
      const nowhere = `unix:path=${path.join(tier.work, 'no-such-bus')}`;
      await withApp(ctx, home, async (app, page) => {
        await waitFor('the disconnected line', async () => (await page.connectionText()) === 'Sin conexión con systemd');
        await page.byText('main p', 'No se pudieron cargar los servicios');
        await page.byText('main button', 'Reintentar');
        assert.equal(await page.visibleUnits().then((u) => u.length), 0);
        assert.match(app.log(), /No se pudo conectar con systemd: /);
      }, { systemBus: nowhere });
    },
  },
];
