import { useRef, useState } from 'react';
import { Layers, Plus } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useConfig, useServices, useUpdateConfig } from '../../api/hooks';
import type { Stack } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { EmptyState } from '../../components/ui/EmptyState';
import { Glide } from '../../components/ui/Glide';
import { PageHeader } from '../../components/ui/PageHeader';
import { Skeleton } from '../../components/ui/Skeleton';
import { DeleteStackDialog } from './DeleteStackDialog';
import { StackCard } from './StackCard';
import { StackEditorDialog } from './StackEditorDialog';
import { applyEditorValues, changeStackAt, placeOf, removeStackAt, stackKeys, type EditorValues, type StackPlace } from './stacks';

const noServices: never[] = [];

const menuButtonOf = (stackId: string) =>
  document.querySelector<HTMLElement>(`article[data-stack="${CSS.escape(stackId)}"] [aria-haspopup=menu]`);

/** A stack's card and then its neighbours, the next one first: where the focus can go back. */
function cardAndNeighbours(stacks: readonly Stack[], stack: Stack): string[] {
  const index = stacks.findIndex((s) => s.id === stack.id);
  return [stack.id, stacks[index + 1]?.id, stacks[index - 1]?.id].filter((id): id is string => id !== undefined);
}

export function StacksPage() {
  const { t } = useTranslation();
  const config = useConfig();
  const services = useServices().data ?? noServices;
  const updateConfig = useUpdateConfig();
  const [editorOpen, setEditorOpen] = useState(false);
  const [editing, setEditing] = useState<Stack>();
  const [deleting, setDeleting] = useState<Stack>();
  const [deleted, setDeleted] = useState(false);
  const newStackButton = useRef<HTMLButtonElement>(null);
  // Once a dialog closes and what opened it is gone with its card: the menu button of the first
  // of these cards still shown, else "Nuevo stack".
  const focusCards = useRef<string[]>([]);
  const fallbackFocus = () =>
    focusCards.current.map(menuButtonOf).find((button) => button !== null) ?? newStackButton.current;
  const stacks = config.data?.stacks ?? [];
  // Where the stack being edited or deleted stands, taken when the dialog opens.
  const editingPlace = useRef<StackPlace | undefined>(undefined);
  const deletingPlace = useRef<StackPlace | undefined>(undefined);

  const openEditor = (stack?: Stack) => {
    focusCards.current = stack ? cardAndNeighbours(stacks, stack) : [];
    editingPlace.current = stack && placeOf(stacks, stack);
    setEditing(stack);
    setEditorOpen(true);
  };
  const askDelete = (stack: Stack) => {
    focusCards.current = cardAndNeighbours(stacks, stack);
    deletingPlace.current = placeOf(stacks, stack);
    setDeleted(false);
    setDeleting(stack);
  };
  // Only the stack that was acted on changes, also when another one shares its id.
  const save = (values: EditorValues) => {
    const place = editingPlace.current;
    updateConfig((c) => ({ ...c, stacks: applyEditorValues(c.stacks, place, values) }));
    setEditorOpen(false);
  };
  const remove = (stack: Stack) => {
    // The card may still be in the page as the confirmation closes: the focus goes to a neighbour.
    focusCards.current = focusCards.current.filter((id) => id !== stack.id);
    const place = deletingPlace.current ?? placeOf(stacks, stack);
    updateConfig((c) => ({ ...c, stacks: removeStackAt(c.stacks, place) }));
    setDeleted(true);
    setDeleting(undefined);
  };
  const setStartOnLaunch = (stack: Stack, on: boolean) => {
    const place = placeOf(stacks, stack);
    updateConfig((c) => ({ ...c, stacks: changeStackAt(c.stacks, place, (s) => ({ ...s, startOnLaunch: on })) }));
  };

  const keys = stackKeys(stacks);

  const newButton = (ref?: typeof newStackButton) => (
    <Button ref={ref} variant="primary" icon={<Plus />} onClick={() => openEditor()}>
      {t('stacks.new')}
    </Button>
  );

  return (
    <>
      <PageHeader title={t('stacks.title')} subtitle={t('stacks.subtitle')} actions={newButton(newStackButton)} />
      <div className="px-8 pb-8">
        {config.isPending ? (
          <div className="grid grid-cols-[repeat(auto-fill,minmax(20rem,1fr))] gap-5">
            <Skeleton className="h-80 rounded-2xl" />
            <Skeleton className="h-80 rounded-2xl" />
          </div>
        ) : stacks.length === 0 ? (
          <EmptyState icon={<Layers />} title={t('stacks.empty')} hint={t('stacks.emptyHint')} action={newButton()} />
        ) : (
          <Glide
            itemKey="stack"
            order={stacks.map((s) => s.id).join(',')}
            className="grid grid-cols-[repeat(auto-fill,minmax(20rem,1fr))] gap-5"
          >
            {stacks.map((stack, index) => (
              <StackCard
                key={keys[index]}
                stack={stack}
                services={services}
                onEdit={openEditor}
                onDelete={askDelete}
                onToggleStartOnLaunch={setStartOnLaunch}
              />
            ))}
          </Glide>
        )}
      </div>
      <StackEditorDialog
        open={editorOpen}
        stack={editing}
        services={services}
        onSave={save}
        onOpenChange={setEditorOpen}
        fallbackFocus={fallbackFocus}
      />
      <DeleteStackDialog
        stack={deleting}
        onConfirm={remove}
        onCancel={() => setDeleting(undefined)}
        fallbackFocus={fallbackFocus}
        deleted={deleted}
      />
    </>
  );
}
