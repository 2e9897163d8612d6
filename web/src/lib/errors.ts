import type { TFunction } from 'i18next';
import type { CoreError } from '../api/types';

export function isCoreError(value: unknown): value is CoreError {
  return (
    typeof value === 'object' &&
    value !== null &&
    'kind' in value &&
    'message' in value &&
    typeof (value as { message: unknown }).message === 'string'
  );
}

export function coreErrorKind(value: unknown): string | undefined {
  return isCoreError(value) ? String(value.kind) : undefined;
}

/** The text a person sees for a failure: page text for the kinds we word ourselves, else the back end's own message. */
export function describeError(t: TFunction, error: unknown): string {
  if (isCoreError(error)) {
    const key = `errors.${String(error.kind)}`;
    const text = t(key, { defaultValue: '' });
    return text && text !== key ? text : error.message;
  }
  if (error instanceof Error) return error.message;
  return String(error);
}
