// Parameter readers for actions: each refuses a missing or mistyped value
// with a text that names the parameter.
import { ActionError } from './errors.js';

function has(params, key) {
  return params[key] !== undefined && params[key] !== null;
}

export function reqString(params, key, { allowEmpty = false } = {}) {
  const v = params[key];
  if (v === undefined || v === null) throw new ActionError(`Missing parameter: ${key}`);
  if (typeof v !== 'string') throw new ActionError(`Invalid parameter: ${key} must be a string`);
  if (!allowEmpty && v === '') throw new ActionError(`Invalid parameter: ${key} must not be empty`);
  return v;
}

export function optString(params, key) {
  if (!has(params, key)) return undefined;
  if (typeof params[key] !== 'string') throw new ActionError(`Invalid parameter: ${key} must be a string`);
  return params[key] === '' ? undefined : params[key];
}

export function optBool(params, key, fallback = false) {
  if (!has(params, key)) return fallback;
  if (typeof params[key] !== 'boolean') throw new ActionError(`Invalid parameter: ${key} must be a boolean`);
  return params[key];
}

export function optInt(params, key, fallback, { min = 0, max = Number.MAX_SAFE_INTEGER } = {}) {
  if (!has(params, key)) return fallback;
  const v = params[key];
  if (!Number.isInteger(v) || v < min || v > max) {
    throw new ActionError(`Invalid parameter: ${key} must be an integer from ${min} to ${max}`);
  }
  return v;
}

export function reqStringArray(params, key) {
  const v = params[key];
  if (v === undefined || v === null) throw new ActionError(`Missing parameter: ${key}`);
  if (!Array.isArray(v) || v.length === 0 || v.some((x) => typeof x !== 'string' || x === '')) {
    throw new ActionError(`Invalid parameter: ${key} must be a non-empty array of non-empty strings`);
  }
  return v;
}
