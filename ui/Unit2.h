// The list window: the last generated list in an editable view, where the
// working file lies, and copying and saving the list.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPushButton;

namespace qv::ui {

// The list view. It holds the list's text beside its document, character for
// character, and follows the user's edits in it: the characters a text
// document takes for line or paragraph breaks of its own (the line and
// paragraph separators, its frame marks) are shown as U+FFFD but copied, saved
// and counted as the list has them. Lines are the list's lines whatever their
// width; copies put them on the clipboard joined by CR LF.
class ListEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ListEdit(QWidget* parent = nullptr);

    // Replaces the whole content by these lines, joined by "\n".
    void setListText(QString text, int64_t lines);
    // The lines as they stand; an empty last line after the final break is not one.
    QStringList lines() const;
    int64_t lineCount() const;
    // The first and the last `count` lines.
    QStringList firstLines(int count) const;
    QStringList lastLines(int count) const;

protected:
    QMimeData* createMimeDataFromSelection() const override;
    // Pasted or dropped text: CR, LF and CR LF break lines, nothing else does.
    void insertFromMimeData(const QMimeData* source) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void countBlockLines();
    void follow(int from, int removed, int added);
    QStringView listText() const;  // text_ without an empty last line

    QString text_;          // the list: its lines joined by "\n"
    bool grouped_ = false;  // lines held several to a block
    bool loading_ = false;  // the document is being replaced by setListText
    bool pasting_ = false;  // text_ takes a paste by itself
};

class TFpad : public QWidget {
    Q_OBJECT
public:
    // `listPath` is the working file whose place the panel names.
    TFpad(const QString& listPath, QWidget* parent = nullptr);

    // Shows the window, or brings it forward when it is shown already.
    void showList();

    QLabel* Plist;
    QPushButton* Bexit;
    ListEdit* Mlist;
    QMenu* PopupMenu1;
    QAction *N1, *N2, *N3, *N4, *N5, *N6;

public slots:
    void BexitClick();
    void N1Click();
    void N3Click();
    void N4Click();
    void N6Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    QString listPath_;
    QString lastSaveName_;  // the full name last saved, empty before the first save
    QString lastSaveFilter_;
};

}  // namespace qv::ui
