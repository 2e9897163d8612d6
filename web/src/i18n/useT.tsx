import { createContext, useContext, type ReactNode } from 'react';
import i18next, { type TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';

// react-i18next's useTranslation builds a wrapper object and an i18next
// subscription for every component that calls it, which is too much for each
// card of a grid with hundreds of them. The frame subscribes once and hands
// the current language's function down; a language change re-renders every
// reader, as useTranslation would.
const TranslationContext = createContext<TFunction>(i18next.t.bind(i18next) as TFunction);

export function TranslationProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  return <TranslationContext.Provider value={t}>{children}</TranslationContext.Provider>;
}

/** The translation function of the page's current language. */
export function useT(): TFunction {
  return useContext(TranslationContext);
}
