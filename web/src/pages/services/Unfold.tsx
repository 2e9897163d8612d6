import { useState, type AnimationEvent, type ReactNode } from 'react';
import { cn } from '../../lib/cn';

type Phase = 'shown' | 'entering' | 'leaving' | 'gone';

/**
 * Shows its content while `show` holds. Content that appears while the page
 * is up slides in and unfolds; content that goes folds away before it is
 * removed. At mount it is simply there. The fold runs on the grid row of a
 * wrapper, so the content's own height never has to be known.
 */
export function Unfold({ show, children }: { show: boolean; children: ReactNode }) {
  const [phase, setPhase] = useState<Phase>(show ? 'shown' : 'gone');
  if (show && (phase === 'gone' || phase === 'leaving')) setPhase('entering');
  if (!show && (phase === 'shown' || phase === 'entering')) setPhase('leaving');
  if (phase === 'gone') return null;

  const settle = (event: AnimationEvent) => {
    if (event.target !== event.currentTarget) return;
    setPhase((p) => (p === 'leaving' ? 'gone' : p === 'entering' ? 'shown' : p));
  };
  return (
    <div
      data-phase={phase}
      className={cn('grid grid-rows-[1fr]', phase === 'entering' && 'animate-unfold', phase === 'leaving' && 'animate-fold')}
      onAnimationEnd={settle}
    >
      <div className="min-h-0 overflow-hidden">{children}</div>
    </div>
  );
}
