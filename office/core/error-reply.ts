import type { ErrorReply } from '@tellaro/protocol/common';

/** The sentence a refusing companion put in its error reply, if the body carries one. */
export async function errorReplyText(response: Response): Promise<string | undefined> {
  try {
    const body = (await response.json()) as Partial<ErrorReply> | null;
    if (typeof body?.error === 'string' && body.error.trim() !== '') return body.error;
  } catch {
    /* not JSON: the caller's own words say it */
  }
  return undefined;
}
