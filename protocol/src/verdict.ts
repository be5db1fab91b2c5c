/**
 * A check's verdict: what a checker or test step of a loop answers. Codex is
 * asked for it as the turn's structured output (the schema below), and the
 * office reads it strictly: anything else is no verdict.
 */
export const RESULT_FORMATS = ['verdict'] as const;
export type ResultFormat = (typeof RESULT_FORMATS)[number];

export interface Verdict {
  verdict: 'pass' | 'fail';
  reasons: string[];
}

/** JSON Schema for the final message of a check's turn (plain data, so the view's bundle carries no schema library). */
export const VERDICT_OUTPUT_SCHEMA = {
  type: 'object',
  properties: {
    verdict: { type: 'string', enum: ['pass', 'fail'] },
    reasons: { type: 'array', items: { type: 'string' } },
  },
  required: ['verdict', 'reasons'],
  additionalProperties: false,
} as const;

const MAX_REASONS = 20;
const MAX_REASON_LENGTH = 2000;

/** The verdict a result text holds, or undefined when it holds none (not JSON, other fields, wrong types). */
export function parseVerdict(text: string | undefined): Verdict | undefined {
  if (typeof text !== 'string') return undefined;
  let value: unknown;
  try {
    value = JSON.parse(text.trim());
  } catch {
    return undefined;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return undefined;
  const { verdict, reasons, ...rest } = value as Record<string, unknown>;
  if (Object.keys(rest).length > 0) return undefined;
  if (verdict !== 'pass' && verdict !== 'fail') return undefined;
  if (!Array.isArray(reasons) || !reasons.every((reason) => typeof reason === 'string')) return undefined;
  const kept = reasons
    .map((reason) => reason.trim())
    .filter((reason) => reason !== '')
    .slice(0, MAX_REASONS)
    .map((reason) => (reason.length > MAX_REASON_LENGTH ? `${reason.slice(0, MAX_REASON_LENGTH)}…` : reason));
  return { verdict, reasons: kept };
}
