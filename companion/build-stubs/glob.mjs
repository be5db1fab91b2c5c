// Stands in for "glob" in the companion bundle. @fastify/static needs glob
// only to list a folder's files up front (its wildcard: false mode); the
// companion serves the office with serve: false and never calls it.
export function glob() {
  throw new Error('glob is left out of the companion bundle; see companion/build.mjs.');
}
