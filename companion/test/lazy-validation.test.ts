// Validators compiled on first use must check, coerce and refuse exactly as
// the ones Fastify compiles before it listens: the same requests go to one
// server of each kind and must get the same answers.
import Fastify, { type FastifyInstance, type FastifyServerOptions } from 'fastify';
import { Type, type TypeBoxTypeProvider } from '@fastify/type-provider-typebox';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { exactBodyValidation } from '../src/http/body-validation.ts';
import { lazyValidation } from '../src/http/lazy-validation.ts';

type Controller = FastifyServerOptions['schemaController'];

function serverWith(schemaController: Controller): FastifyInstance {
  const app = Fastify(schemaController ? { schemaController } : {}).withTypeProvider<TypeBoxTypeProvider>();
  app.post(
    '/items/:count',
    {
      schema: {
        params: Type.Object({ count: Type.Integer({ minimum: 1 }) }),
        querystring: Type.Object({ tag: Type.Optional(Type.Array(Type.String())), limit: Type.Integer({ default: 10 }) }),
        body: Type.Object({ name: Type.String({ minLength: 1 }), size: Type.Optional(Type.Number()) }, { additionalProperties: false }),
      },
    },
    async (request) => ({ params: request.params, query: request.query, body: request.body }),
  );
  // A scalar body is coerced in place only when the validator can reach its parent.
  app.post('/scalar', { schema: { body: Type.Number() } }, async (request) => ({ body: request.body, type: typeof request.body }));
  return app;
}

const requests: Array<[string, { url: string; payload?: string | object; status: number; exactStatus?: number }]> = [
  ['valid, with coerced params and a default', { url: '/items/3?tag=a', payload: { name: 'desk', size: 2 }, status: 200 }],
  ['a param below its minimum', { url: '/items/0', payload: { name: 'desk' }, status: 400 }],
  ['a param that is no number', { url: '/items/many', payload: { name: 'desk' }, status: 400 }],
  ['a query value of the wrong type', { url: '/items/1?limit=lots', payload: { name: 'desk' }, status: 400 }],
  ['a missing body field', { url: '/items/1', payload: { size: 1 }, status: 400 }],
  ['an empty name', { url: '/items/1', payload: { name: '' }, status: 400 }],
  ['an unknown body field, which is dropped', { url: '/items/1', payload: { name: 'desk', colour: 'red' }, status: 200 }],
  ['no body at all', { url: '/items/1', status: 400 }],
  ['a scalar body given as a string', { url: '/scalar', payload: '"42"', status: 200, exactStatus: 400 }],
  ['a scalar body that is no number', { url: '/scalar', payload: '"forty"', status: 400 }],
];

// Fastify's own validators, and the companion's, which take JSON bodies as they are.
describe.each([
  ['Fastify\'s own validators', undefined, false],
  ['exact body validators', exactBodyValidation(), true],
] as const)('%s', (_, eagerController, exact) => {
  let eager: FastifyInstance;
  let lazy: FastifyInstance;
  beforeAll(async () => {
    eager = serverWith(eagerController);
    lazy = serverWith(lazyValidation(eagerController ?? {}));
    await Promise.all([eager.ready(), lazy.ready()]);
  });
  afterAll(async () => {
    await Promise.all([eager?.close(), lazy?.close()]);
  });

  test.each(requests)('%s: the same answer compiled on first use', async (_, { url, payload, status, exactStatus }) => {
    const send = (app: FastifyInstance) =>
      app.inject({
        method: 'POST',
        url,
        ...(payload === undefined ? {} : { payload: typeof payload === 'string' ? payload : JSON.stringify(payload) }),
        headers: { 'content-type': 'application/json' },
      });
    const expected = await send(eager);
    expect(expected.statusCode).toBe(exact ? (exactStatus ?? status) : status);
    // Twice on the lazy side: the first request compiles, the second reuses.
    for (const answer of [await send(lazy), await send(lazy)]) {
      expect(answer.statusCode).toBe(expected.statusCode);
      expect(answer.json()).toEqual(expected.json());
    }
  });
});
