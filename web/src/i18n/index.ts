import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import { translationsEn } from './en';
import { translationsEs } from './es';

export { translationsEn, translationsEs };

export const supportedLanguages = ['es', 'en'] as const;
export type Language = (typeof supportedLanguages)[number];

function browserLanguage(): string {
  return typeof navigator === 'undefined' ? '' : navigator.language ?? '';
}

export function resolveLanguage(setting?: string, viewLanguage: string = browserLanguage()): Language {
  if ((supportedLanguages as readonly string[]).includes(setting ?? '')) return setting as Language;
  return viewLanguage.toLowerCase().startsWith('en') ? 'en' : 'es';
}

export function initI18n(): typeof i18n {
  void i18n.use(initReactI18next).init({
    resources: { es: { translation: translationsEs }, en: { translation: translationsEn } },
    lng: resolveLanguage(),
    fallbackLng: 'es',
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
  });
  return i18n;
}

export { i18n };
