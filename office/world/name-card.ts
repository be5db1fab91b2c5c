import type { Mesh } from '@babylonjs/core/Meshes/mesh';
import { AdvancedDynamicTexture } from '@babylonjs/gui/2D/advancedDynamicTexture';
import { Control } from '@babylonjs/gui/2D/controls/control';
import { Rectangle } from '@babylonjs/gui/2D/controls/rectangle';
import { StackPanel } from '@babylonjs/gui/2D/controls/stackPanel';
import { TextBlock } from '@babylonjs/gui/2D/controls/textBlock';

/** Colour of the status line before the worker's first status update. */
export const INITIAL_STATUS_COLOR = '#8DE0CC';

const TASK_CHARS = 28;

export interface NameCardLines {
  title: TextBlock;
  subtitle: TextBlock;
  status: TextBlock;
  task: TextBlock;
}

/**
 * The 768 × 336 px card drawn on a figure's floating label plane: a rounded
 * cream card with the worker's name, lane, status and current task.
 */
export class NameCard {
  readonly texture: AdvancedDynamicTexture;
  readonly lines: NameCardLines;

  constructor(plane: Mesh, displayName: string, subtitle: string) {
    // No pointer moves: the card is never pickable and pointer tracking costs every frame.
    this.texture = AdvancedDynamicTexture.CreateForMesh(plane, 768, 336, false);
    const card = new Rectangle('card');
    card.cornerRadius = 42;
    card.thickness = 2;
    card.color = '#D9CABC';
    card.background = '#FFFDF9F2';
    card.paddingLeft = '22px';
    card.paddingRight = '22px';
    this.texture.addControl(card);

    const stack = new StackPanel('lines');
    stack.isVertical = true;
    stack.verticalAlignment = Control.VERTICAL_ALIGNMENT_CENTER;
    card.addControl(stack);

    const line = (name: string, text: string, height: number, fontSize: number, color: string) => {
      const block = new TextBlock(name, text);
      block.height = `${height}px`;
      block.fontSize = fontSize;
      block.color = color;
      stack.addControl(block);
      return block;
    };
    this.lines = {
      title: line('title', displayName, 84, 52, '#2B2B2B'),
      subtitle: line('subtitle', subtitle, 62, 33, '#776E66'),
      status: line('status', '● Idle', 68, 34, INITIAL_STATUS_COLOR),
      task: line('task', '', 55, 27, '#654327'),
    };
    this.lines.title.fontWeight = '700';
    this.lines.task.textWrapping = true;
  }

  setTitle(text: string): void {
    this.lines.title.text = text;
  }

  setStatus(caption: string, color: string): void {
    this.lines.status.text = `● ${caption}`;
    this.lines.status.color = color;
  }

  /** Shows the start of the task's title; long titles are cut rather than crowding the card. */
  setTask(text?: string | null): void {
    this.lines.task.text = text ? text.slice(0, TASK_CHARS) : '';
  }

  dispose(): void {
    this.texture.dispose();
  }
}
