import { useTranslation } from 'react-i18next';
import type { Stack } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { Dialog } from '../../components/ui/Dialog';
import type { FocusTarget } from '../../components/ui/focusReturn';

interface DeleteStackDialogProps {
  stack: Stack | undefined;
  onConfirm: (stack: Stack) => void;
  onCancel: () => void;
  /** Where the focus goes on closing when what opened the confirmation is gone. */
  fallbackFocus?: FocusTarget;
  /** Closing because the stack was deleted: its card, which opened the confirmation, goes. */
  deleted: boolean;
}

export function DeleteStackDialog({ stack, onConfirm, onCancel, fallbackFocus, deleted }: DeleteStackDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog
      open={stack !== undefined}
      onOpenChange={(open) => !open && onCancel()}
      fallbackFocus={fallbackFocus}
      openerGone={deleted}
      title={t('common.delete')}
      description={t('stacks.deleteConfirm', { name: stack?.name ?? '' })}
      footer={
        <>
          <Button variant="ghost" onClick={onCancel}>
            {t('common.cancel')}
          </Button>
          <Button variant="danger" onClick={() => stack && onConfirm(stack)}>
            {t('common.delete')}
          </Button>
        </>
      }
    />
  );
}
