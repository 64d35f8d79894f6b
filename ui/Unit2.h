// The list window: the last generated list in an editable view, where the
// working file lies, and copying and saving the list.
#pragma once

#include <QWidget>
#include <cstdint>

#include "ListView.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace qv::ui {

class TFpad : public QWidget {
    Q_OBJECT
public:
    // `listPath` is the working file whose place the panel names.
    TFpad(const QString& listPath, QWidget* parent = nullptr);

    // Shows the window, or brings it forward when it is shown already.
    void showList();

    QLabel* Plist;
    QPushButton* Bexit;
    ListView* Mlist;
    QMenu* PopupMenu1;
    QAction *N1, *N2, *N3, *N4, *N5, *N6;

public slots:
    void BexitClick();
    void N1Click();
    void N3Click();
    void N4Click();
    void N6Click();

    // A copy of `bytes` bytes is past what the clipboard takes: the user is
    // told and may save the selection (or the whole list, when that is what
    // was copied) to a file instead. The message belongs to `owner`.
    void offerSave(uint64_t bytes, bool wholeList, QWidget* owner);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void showPanel();
    // Asks for a file name and writes the whole list, or only the selection,
    // to it with the generation's progress dialog.
    void save(bool selectionOnly);

    QString listPath_;
    QString shownPath_;     // the path the panel shows
    QString lastSaveName_;  // the full name last saved, empty before the first save
    QString lastSaveFilter_;
};

}  // namespace qv::ui
