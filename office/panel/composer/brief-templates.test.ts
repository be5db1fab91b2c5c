import { describe, expect, it } from 'vitest';
import {
  collectPlaceholders,
  fieldLabel,
  fillTemplate,
  isMultilinePlaceholder,
  placeholderExample,
} from './brief-templates';

describe('preset placeholders', () => {
  it('collects each distinct trimmed label once, in order of first appearance', () => {
    expect(collectPlaceholders('Ask [recipient] about [ topic ], then tell [recipient] again. [] [x')).toEqual([
      'recipient',
      'topic',
    ]);
    expect(collectPlaceholders('No placeholders here.')).toEqual([]);
  });

  it.each([
    ['our company', 'e.g. Tellaro', false],
    ['competitor 1', 'Enter names or URLs', false],
    ['target customer', 'e.g. small agency owners', false],
    ['industry or market', 'Enter the subject to research', false],
    ['recipient', 'Enter a name', false],
    ['client name', 'Enter a name', false],
    ['paste thread', 'Paste the source material here', true],
    ['paste question', 'Paste the source material here', true],
    ['claim', 'Enter claim', true],
    ['Outstanding item', 'Enter Outstanding item', false],
    // The first matching rule wins: "product" comes before "topic".
    ['product topic', 'e.g. Tellaro', false],
  ])('"%s" hints "%s" (multi-line %s)', (label, hint, multiline) => {
    expect(placeholderExample(label)).toBe(hint);
    expect(isMultilinePlaceholder(label)).toBe(multiline);
  });

  it('labels a field with its first letter in upper case', () => {
    expect(fieldLabel('competitor 1')).toBe('Competitor 1');
  });

  it('replaces a placeholder at every place it occurs, with the trimmed value', () => {
    const brief = 'Email [recipient] about [topic]. Thank [recipient]. Keep [ topic ] short.';
    expect(fillTemplate(brief, { recipient: '  Dana ', topic: 'pricing' })).toBe(
      'Email Dana about pricing. Thank Dana. Keep pricing short.',
    );
  });

  it('treats a value with replacement patterns literally', () => {
    expect(fillTemplate('Cost: [amount]', { amount: '$& $1' })).toBe('Cost: $& $1');
  });
});
