import { nothing, render } from 'lit-html';
import type { CampaignApi } from '../campaigns/campaign-api';
import { webhookCreatorView } from './webhook-creator-view';
import { chooseTemplate, connectorRecord, newWebhookSetup, stepBack, stepNext, type WebhookSetup } from './webhook-setup';

export interface WebhookCreatorOptions {
  /** Where the dialog is drawn (a host element over the page). */
  host: HTMLElement;
  api: CampaignApi;
  notify(message: string, tone: 'info' | 'success'): void;
  /** After a save: the campaign state is fetched again, so the hub shows the connector. */
  saved(): void;
}

/**
 * The webhook creator dialog. The setup, secrets included, exists only while
 * the dialog is open; closing drops it. The companion checks the connector
 * again on save, so the passed-test flag is a convenience, not the guard.
 */
export class WebhookCreator {
  setup: WebhookSetup | null = null;

  constructor(private readonly options: WebhookCreatorOptions) {}

  open(): void {
    this.setup = newWebhookSetup();
    this.render();
  }

  close(): void {
    this.setup = null;
    render(nothing, this.options.host);
  }

  private render(): void {
    const s = this.setup;
    if (!s) return;
    render(
      webhookCreatorView(s, {
        close: () => this.close(),
        choose: (id) => {
          chooseTemplate(s, id);
          this.render();
        },
        back: () => {
          stepBack(s);
          this.render();
        },
        next: () => {
          const refused = stepNext(s);
          if (refused) this.options.notify(refused, 'info');
          else this.render();
        },
        test: () => void this.test(),
        save: () => void this.save(),
        changed: (rerender) => {
          if (rerender) this.render();
        },
      }),
      this.options.host,
    );
  }

  async test(): Promise<void> {
    const s = this.setup;
    if (!s) return;
    try {
      const answer = await this.options.api.testWebhook(connectorRecord(s));
      s.tested = true;
      s.testSummary = `${answer.method ?? s.method} · ${answer.urlHost ?? ''} · payload valid · no message sent`;
      this.render();
      this.options.notify('Safe webhook test passed', 'success');
    } catch (error) {
      s.tested = false;
      s.testSummary = error instanceof Error && error.message ? error.message : 'Webhook validation failed';
      this.render();
    }
  }

  async save(): Promise<void> {
    const s = this.setup;
    if (!s) return;
    if (!s.tested) {
      this.options.notify('Run the safe test before saving', 'info');
      return;
    }
    try {
      await this.options.api.saveWebhook(connectorRecord(s));
    } catch (error) {
      this.options.notify(error instanceof Error && error.message ? error.message : 'Unable to save webhook', 'info');
      return;
    }
    this.close();
    this.options.notify('Webhook saved securely in the local companion', 'success');
    this.options.saved();
  }
}
