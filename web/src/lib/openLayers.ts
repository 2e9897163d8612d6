// Radix marks the content of an open dialog, sheet or menu with its role and data-state="open".
const openLayer = '[role=dialog][data-state=open], [role=alertdialog][data-state=open], [role=menu][data-state=open]';

/**
 * Whether a dialog, the details sheet or a menu is open. Page shortcuts wait while one is: they
 * would act behind it and throw away what it holds.
 */
export function aLayerIsOpen(root: ParentNode = document): boolean {
  return root.querySelector(openLayer) !== null;
}
