// One grid template shared by the header and every row so the columns line up.
export const processColumns = 'grid grid-cols-[minmax(0,1fr)_5.5rem_8rem_7.5rem_6.5rem_3rem] items-center gap-3 px-4';

// The table's least width: 8rem for the name, the fixed columns, their gaps and the sides. In a
// narrower card the header and the rows scroll sideways together, so no column is out of reach.
export const processTableMinWidth = 'min-w-[44.25rem]';
