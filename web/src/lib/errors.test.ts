import i18next from 'i18next';
import { translationsEn, translationsEs } from '../i18n';
import { coreErrorKind, describeError, isCoreError } from './errors';

const i18n = i18next.createInstance();
await i18n.init({
  resources: { es: { translation: translationsEs }, en: { translation: translationsEn } },
  lng: 'es',
  fallbackLng: 'es',
  interpolation: { escapeValue: false },
});

describe('describeError', () => {
  it.each([
    [{ kind: 'unauthorized', message: 'Autorización denegada o cancelada' }, 'Autorización cancelada o denegada.'],
    [{ kind: 'jobFailed', message: 'x' }, 'El servicio no pudo completar la operación. Revisa sus registros.'],
    [{ kind: 'processNotFound', message: 'El proceso 7 ya no existe' }, 'El proceso ya no existe.'],
    // Kinds without page text show the back end's message.
    [{ kind: 'notFound', message: 'No se encontró la unidad «x.service»' }, 'No se encontró la unidad «x.service»'],
    [{ kind: 'io', message: 'Error de E/S: boom' }, 'Error de E/S: boom'],
    [{ kind: 'somethingNew', message: 'raw text' }, 'raw text'],
    [new Error('thrown'), 'thrown'],
    ['invalid args `name` for command `service_details`: missing', 'invalid args `name` for command `service_details`: missing'],
    [42, '42'],
  ])('%j → %j', (error, text) => {
    expect(describeError(i18n.t, error)).toBe(text);
  });

  it('follows the page language', () => {
    expect(describeError(i18n.getFixedT('en'), { kind: 'timeout', message: 'x' })).toBe(
      'The service took too long to respond.',
    );
  });
});

describe('isCoreError / coreErrorKind', () => {
  it.each([
    [{ kind: 'timeout', message: 'm' }, true],
    [{ kind: 'timeout', message: 5 }, false],
    [{ kind: 'timeout' }, false],
    [null, false],
    ['timeout', false],
  ])('%j → %s', (value, core) => {
    expect(isCoreError(value)).toBe(core);
    expect(coreErrorKind(value)).toBe(core ? 'timeout' : undefined);
  });
});
