// What a user sees and does in the window, found by roles, labels and visible texts.
import { sleep, waitFor } from './webdriver.mjs';

const q = JSON.stringify;
const CONTROL = '\uE009';
const BACKSPACE = '\uE003';

// Typed like a user (select all, delete, type), so the page's own input handlers see it.
export async function replaceText(field, text) {
  // Modifiers are let go at the end of each command.
  await field.type(`${CONTROL}a`);
  await field.type(`${BACKSPACE}${text ?? ''}`);
}

export class Page {
  constructor(session) {
    this.s = session;
  }

  // The first element matching `css` whose trimmed text equals `text` (or contains it, with
  // `partial`), waited for.
  async byText(css, text, { partial = false, timeout = 20000 } = {}) {
    const query = () => this.s.execute(
      `const [css, text, partial] = arguments;
       return [...document.querySelectorAll(css)].find((e) => {
         const t = e.textContent.trim();
         return partial ? t.includes(text) : t === text;
       }) ?? null;`,
      css, text, partial,
    );
    const element = await waitFor(`${css} with text "${text}"`, query, { timeout });
    element.locate = query;
    return element;
  }

  async click(css, text, options) {
    const element = await this.byText(css, text, options);
    await element.click();
    return element;
  }

  // A sidebar entry, by its visible label.
  async nav(label) {
    await this.click('nav[aria-label="Principal"] button', label, { partial: true });
    await waitFor(`page "${label}" to be current`, () =>
      this.s.execute(`return document.querySelector('nav button[aria-current=page]')?.textContent.includes(${q(label)})`));
  }

  connectionText() {
    return this.s.execute(`return document.querySelector('[data-testid=connection]')?.textContent.trim() ?? null`);
  }

  navLabels() {
    return this.s.execute(`return [...document.querySelectorAll('nav[aria-label="Principal"] button span.flex-1')].map((e) => e.textContent.trim())`);
  }

  // A toast whose text holds `text`; resolves with {type, title, description}.
  async toast(text, { timeout = 30000 } = {}) {
    return waitFor(`a toast with "${text}"`, () =>
      this.s.execute(
        `const text = arguments[0];
         const toast = [...document.querySelectorAll('[data-sonner-toast]')].find((t) => t.textContent.includes(text));
         return toast ? { type: toast.getAttribute('data-type'),
           title: toast.querySelector('[data-title]')?.textContent ?? '',
           description: toast.querySelector('[data-description]')?.textContent ?? '' } : null;`,
        text,
      ), { timeout });
  }

  toastButton(toastText, buttonText) {
    return this.s.execute(
      `const [text, label] = arguments;
       const toast = [...document.querySelectorAll('[data-sonner-toast][data-mounted=true]')].find((t) => t.textContent.includes(text));
       return toast ? [...toast.querySelectorAll('button')].find((b) => b.textContent.trim() === label) ?? null : null;`,
      toastText, buttonText,
    );
  }

  // Clicks a toast's action button until `done` holds: a click that lands while the toast still
  // slides in misses it, and the toast stays.
  async clickToastButton(toastText, buttonText, done) {
    await waitFor(`button "${buttonText}" of the toast "${toastText}" to work`, async () => {
      if (await done()) return true;
      const button = await this.toastButton(toastText, buttonText);
      if (button) await button.click().catch(() => {});
      await sleep(1000);
      return done();
    }, { timeout: 20000 });
  }

  // The page's search field (services, processes): replaces its text.
  async search(text) {
    const field = await this.s.waitFind('main input[type=search]');
    await replaceText(field, text);
    return field;
  }

  // A segmented control (radio group) option, by the group's label and the option's text.
  async choose(groupLabel, optionText) {
    const option = await this.byText(`[role=radiogroup][aria-label=${q(groupLabel)}] [role=radio]`, optionText, { partial: true });
    await option.click();
    await waitFor(`${optionText} to be chosen`, async () => (await option.attribute('aria-checked')) === 'true');
  }

  card(unit) {
    return this.s.waitFind(`article[data-unit=${q(unit)}]`);
  }

  // What the card of `unit` shows: its group, display name, description, switch, status.
  cardInfo(unit) {
    return this.s.execute(
      `const card = document.querySelector('article[data-unit=' + JSON.stringify(arguments[0]) + ']');
       if (!card) return null;
       const sw = card.querySelector('[role=switch]');
       return {
         group: card.closest('section')?.getAttribute('aria-labelledby') ?? null,
         name: card.querySelector('span.font-semibold')?.textContent ?? '',
         description: card.querySelector('p')?.textContent ?? '',
         switchOn: sw?.getAttribute('aria-checked') === 'true',
         switchBusy: sw?.getAttribute('aria-busy') === 'true',
         text: card.textContent,
       };`,
      unit,
    );
  }

  visibleUnits() {
    return this.s.execute(`return [...document.querySelectorAll('article[data-unit]')].map((a) => a.getAttribute('data-unit'))`);
  }

  dialog() {
    return this.s.waitFind('[role=dialog]');
  }

  dialogText() {
    return this.s.execute(`return [...document.querySelectorAll('[role=dialog]')].map((d) => d.textContent).join('\\n')`);
  }
}
