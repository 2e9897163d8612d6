import { useTranslation } from 'react-i18next';
import type { Stack } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { Dialog } from '../../components/ui/Dialog';

interface DeleteStackDialogProps {
  stack: Stack | undefined;
  onConfirm: (stack: Stack) => void;
  onCancel: () => void;
}

export function DeleteStackDialog({ stack, onConfirm, onCancel }: DeleteStackDialogProps) {
  const { t } = useTranslation();
  return (
    <Dialog
      open={stack !== undefined}
      onOpenChange={(open) => !open && onCancel()}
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
