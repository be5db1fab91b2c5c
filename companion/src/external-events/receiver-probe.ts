import http from 'node:http';
import { EVENT_RECEIVER_HOST, EVENT_RECEIVER_PATH } from '@tellaro/protocol/tunnel';

/**
 * Whether the receiver answers as it should: a post without a credential to
 * its address gets 401. Proves the local side only, not the public route.
 */
export function probeReceiver(port: number | undefined, timeoutMs = 2000): Promise<string | undefined> {
  if (port === undefined) return Promise.resolve('The local event receiver is not listening.');
  return new Promise((resolve) => {
    const request = http.request(
      { host: EVENT_RECEIVER_HOST, port, path: EVENT_RECEIVER_PATH, method: 'POST', timeout: timeoutMs, headers: { 'content-type': 'application/json' } },
      (response) => {
        response.resume();
        resolve(response.statusCode === 401 ? undefined : `The local event receiver answered ${response.statusCode} where 401 was expected.`);
      },
    );
    request.on('timeout', () => request.destroy(new Error('no answer in time')));
    request.on('error', (error) => resolve(`The local event receiver did not answer: ${error.message}.`));
    request.end('{}');
  });
}
