// The main window: the link and the two counters, the change marks, the
// actions that make, show and copy the list, and the help menu.
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "quorvant/list_model.h"
#include "quorvant/output.h"
#include "quorvant/placeholders.h"
#include "quorvant/settings.h"

class QAction;
class QApplication;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QPushButton;
class QWidget;

namespace qv::ui {

class TFpad;
class TFabout;
class TFranges;
class GenerationProgress;

// The title, font and icon every window of the program shares.
void InitApplication(QApplication& app);

class TForm1 : public QMainWindow, public qv::GenSettings {
    Q_OBJECT
public:
    // Creates the main window, then the hidden list window and the hidden About
    // window. `listPath` is the working file, an absolute path.
    explicit TForm1(const QString& listPath, QWidget* parent = nullptr);

    TFpad* Fpad() const { return fpad_; }
    TFabout* Fabout() const { return fabout_; }
    TFranges* Franges() const { return franges_; }
    const QString& listPath() const { return listPath_; }

    // Writes a list's bytes to the file `path` by the output rule `options`,
    // telling `progress` how far it is; false when stopped.
    using ListWrite = std::function<bool(const std::string& path, const qv::Progress& progress,
                                         const qv::OutputOptions& options)>;
    // What the list window does with a new list: shows it ("В файл >>") or
    // copies it whole ("В буфер >>").
    enum class ListGoal { Show, Copy };
    // The road of "В файл >>" and "В буфер >>" for a list another window
    // made: `list` written into the working file by `write` as the counters'
    // list is, with the same progress, cancel and check of the file written,
    // then in the list window, shown or copied. The progress dialog and the
    // error display belong to `owner`.
    void DeliverList(qv::ListModel list, const ListWrite& write, ListGoal goal, QWidget* owner);

    // GenSettings: the inputs as they stand at the moment of asking.
    std::string url() const override;
    std::string start1() const override;
    std::string end1() const override;
    std::string step1() const override;
    std::string digits1() const override;
    std::string symbol1() const override;
    bool secondOn() const override;
    std::string start2() const override;
    std::string end2() const override;
    std::string step2() const override;
    std::string digits2() const override;
    std::string symbol2() const override;

    QWidget* Purl;
    QLabel* Lurl;
    QPushButton* Bfrom;
    QLineEdit* Eurl;
    QGroupBox *Gcount1, *Gcount2;
    // The first counter's group, then the second's.
    QLabel *Lstart1, *Lend1, *Lstep1, *Lnum1, *Lsim1;
    QLineEdit *Estart1, *Eend1, *Estep1;
    QComboBox *CBnum1, *CBsim1;
    QLabel *Lstart2, *Lend2, *Lstep2, *Lnum2, *Lsim2;
    QLineEdit *Estart2, *Eend2, *Estep2;
    QComboBox *CBnum2, *CBsim2;
    QCheckBox* CBcount2;
    QPushButton *Bcheck, *Bgenf, *Bgenb, *Bexit;
    QMenu *Mgen, *Mhelp;
    QAction *Mcheck, *Mgenb, *Mgenf, *Mcont, *Mhome, *Mabout, *Mexit, *N11, *N15;
    // Added to the first menu, after its items and the separator N12: the
    // range patterns' window.
    QAction *N12, *Mranges;
    // Added under the link field's own editing menu, after the separator N16:
    // the number at the caret made into counter 1 or 2.
    QAction *N16, *Mcounter1, *Mcounter2;

public slots:
    void Param();
    // The inputs' change handlers: each marks the captions.
    void EurlChange() { Param(); }
    void Estart1Change() { Param(); }
    void Eend1Change() { Param(); }
    void Estep1Change() { Param(); }
    void CBnum1Change() { Param(); }
    void CBsim1Change() { Param(); }
    void Estart2Change() { Param(); }
    void Eend2Change() { Param(); }
    void Estep2Change() { Param(); }
    void CBnum2Change() { Param(); }
    void CBsim2Change() { Param(); }
    void CBcount2Click();
    void BcheckClick();
    void BgenfClick();
    void BgenbClick();
    void BfromClick();
    void BexitClick();
    void McheckClick();
    void MgenfClick();
    void MgenbClick();
    void MexitClick();
    void McontClick();
    void MhomeClick();
    void MaboutClick();
    void MrangesClick();
    void EurlContextPopup(const QPoint& at);
    void Mcounter1Click() { makeCounter(1); }
    void Mcounter2Click() { makeCounter(2); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void setMarks(bool marked);
    // The digits of the link `text` (the field's, as UTF-8) at its caret or
    // selection, in bytes of that text.
    std::optional<qv::DigitRun> numberAtCaret(const std::string& text) const;
    // Makes counter `n` of the number at the caret: the digits become its
    // symbol through the field's editing, so Ctrl+Z there takes them back;
    // its start and digit count follow the number; counter 2 is switched on.
    // A number that cannot be a counter is refused with a message.
    void makeCounter(int n);
    // Checks the settings and writes the working file (WriteList). False
    // when nothing was written: the check refused (its message shown) or the
    // user cancelled.
    bool Gen(GenerationProgress& progress);
    // Writes `list` into the working file with `write`, then checks through
    // the file written that it holds the list whole; the list is kept for
    // LoadList. False when the user cancelled.
    bool WriteList(qv::ListModel list, const ListWrite& write, GenerationProgress& progress);
    // Puts the list just written into the list window's view, in place of
    // what it held: the view makes the lines it shows from what made the
    // file, so what it shows is the file's content as written.
    void LoadList();
    // What makes a list and writes it: Gen, or WriteList of another
    // window's list. False when there is no list.
    using MakeList = std::function<bool(GenerationProgress&)>;
    // `make` under the progress dialog of `owner`, then LoadList; false when
    // there is no list to show: the check refused, the user cancelled, or
    // the program is ending.
    bool MakeAndLoad(const MakeList& make, QWidget* owner);
    // MakeAndLoad, then the list window shows the list or copies it whole;
    // an error goes to the default error display over `owner`.
    void ShowOrCopy(const MakeList& make, ListGoal goal, QWidget* owner);

    QString listPath_;
    // The list Gen wrote last, until LoadList hands it to the view.
    qv::ListModel list_;
    TFpad* fpad_ = nullptr;
    TFabout* fabout_ = nullptr;
    TFranges* franges_ = nullptr;
    bool placed_ = false;
};

}  // namespace qv::ui
