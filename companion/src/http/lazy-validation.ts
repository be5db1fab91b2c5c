import AjvCompiler from '@fastify/ajv-compiler';
import type { FastifyServerOptions } from 'fastify';

type SchemaControllerOptions = NonNullable<FastifyServerOptions['schemaController']>;
type ValidatorFactory = ReturnType<typeof AjvCompiler>;
type Validator = ReturnType<ReturnType<ValidatorFactory>>;

/**
 * Fastify compiles every route's schemas before it listens, which was a third
 * of the companion's start; most routes are first called minutes later, if at
 * all. Each validator here is compiled by the given controller's validator
 * factory (Fastify's own Ajv compiler when none), with its options, on the
 * first request that needs it.
 */
export function lazyValidation(inner: SchemaControllerOptions = {}): SchemaControllerOptions {
  const build: ValidatorFactory = inner.compilersFactory?.buildValidator ?? AjvCompiler();
  const buildValidator: ValidatorFactory = (externalSchemas, ajvOptions) => {
    const compile = build(externalSchemas, ajvOptions);
    return (route) => onFirstUse(() => compile(route));
  };
  return { ...inner, compilersFactory: { ...inner.compilersFactory, buildValidator } };
}

function onFirstUse(compile: () => Validator): Validator {
  let compiled: Validator | undefined;
  const get = () => (compiled ??= compile());
  const validator = function (this: unknown, ...args: unknown[]) {
    return (get() as (...a: unknown[]) => unknown).apply(this, args);
  };
  // Fastify reads the errors of a failed check, and schemaEnv to let Ajv
  // coerce the root value, from the function itself.
  Object.defineProperties(validator, {
    errors: { get: () => get().errors },
    schemaEnv: { get: () => get().schemaEnv },
  });
  return validator as unknown as Validator;
}
