import AjvCompiler from '@fastify/ajv-compiler';
import type { FastifyServerOptions } from 'fastify';

type ValidatorFactory = ReturnType<typeof AjvCompiler>;
type CompilerOptions = Parameters<ValidatorFactory>[1];

/**
 * Fastify's validators coerce values to the schema's types, which suits a
 * query string (all text) but not a JSON body: there `"approved": "true"`,
 * `1` or `[true]` would pass as the boolean `true`. Bodies are validated
 * without coercion, so a JSON value counts only as what it is; query strings,
 * path parameters and headers keep Fastify's coercing validator.
 */
export function exactBodyValidation(): NonNullable<FastifyServerOptions['schemaController']> {
  const coercing = AjvCompiler();
  const exact = AjvCompiler();
  const buildValidator: ValidatorFactory = (externalSchemas, options: CompilerOptions = {}) => {
    const forText = coercing(externalSchemas, options);
    const forBodies = exact(externalSchemas, { ...options, customOptions: { ...options.customOptions, coerceTypes: false } } as CompilerOptions);
    return (route) => (route.httpPart === 'body' ? forBodies(route) : forText(route));
  };
  return { compilersFactory: { buildValidator } };
}
