import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ServiceInfo, Stack } from '../../api/types';
import { Button } from '../../components/ui/Button';
import { Dialog } from '../../components/ui/Dialog';
import type { FocusTarget } from '../../components/ui/focusReturn';
import { editorFormId, StackEditorForm } from './StackEditorForm';
import type { EditorValues } from './stacks';

interface StackEditorDialogProps {
  open: boolean;
  stack: Stack | undefined;
  services: readonly ServiceInfo[];
  onSave: (values: EditorValues) => void;
  onOpenChange: (open: boolean) => void;
  /** Where the focus goes on closing when what opened the editor is gone. */
  fallbackFocus?: FocusTarget;
}

export function StackEditorDialog({ open, stack, services, onSave, onOpenChange, fallbackFocus }: StackEditorDialogProps) {
  const { t } = useTranslation();
  // The form reports whether it can be saved so the footer button can follow it.
  const [canSave, setCanSave] = useState(false);
  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      fallbackFocus={fallbackFocus}
      title={t(stack ? 'editor.editTitle' : 'editor.createTitle')}
      className="w-[min(94vw,40rem)]"
      footer={
        <>
          <Button variant="ghost" onClick={() => onOpenChange(false)}>
            {t('common.cancel')}
          </Button>
          <Button variant="primary" type="submit" form={editorFormId} disabled={!canSave}>
            {t('common.save')}
          </Button>
        </>
      }
    >
      {open && (
        <StackEditorForm
          key={stack?.id ?? 'new'}
          stack={stack}
          services={services}
          onSave={onSave}
          onCanSaveChange={setCanSave}
        />
      )}
    </Dialog>
  );
}
