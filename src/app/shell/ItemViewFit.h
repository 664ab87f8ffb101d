#pragma once
// Whole texts in the window's tables: columns that widen to their texts, and the whole text of a
// cell that is still cut shown as its tool tip.

class QAbstractItemView;
class QTreeWidget;

namespace ta {

// Hovering a cell whose text does not fit its cell shows the whole text as a tool tip (a cell's
// own tool tip, when it has one, wins). Lives as long as `view`.
void ShowCutTextsAsTips(QAbstractItemView* view);

// Whenever rows come or texts change, every column of `list` widens to its widest text and its
// title; it never gets narrower than its width at this call (the form's width).
void KeepColumnsFitted(QTreeWidget* list);

// From now on the columns of `list` share its width: when their texts need more room than the
// list has, the widest columns give up the difference (their cut texts show as tips), so that
// the last column (a state) stays in view. Fitted again whenever the list is resized.
void ShareWidthAmongColumns(QTreeWidget* list);

// Fits the columns of `list` now as KeepColumnsFitted would (tests and callers that filled the
// list with updates off).
void FitColumnsNow(QTreeWidget* list);

} // namespace ta
