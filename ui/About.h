// The About window and the program's name and home page.
#pragma once

#include <QDialog>
#include <QLabel>

class QGroupBox;
class QPushButton;

namespace qv::ui {

extern const QString kProgName;  // "Quorvant"
// The makers' home page, opened from the help menu and the About window.
extern const QString kHomePage;
// The makers' name the About window shows.
extern const QString kMakers;

// The program's icon, 32 x 32 in 16 colours.
QIcon ProgramIcon();
QPixmap ProgramPixmap();

// A label that works as a link: it reports a click with the left button, and
// Enter or Space while it has the focus, which Tab gives it. Screen readers
// see a link named by its text, which they can activate.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class TFabout : public QDialog {
    Q_OBJECT
public:
    explicit TFabout(QWidget* parent = nullptr);

    QLabel* Ilogo;
    QPushButton* Bok;
    QGroupBox* GroupBox1;
    QLabel *Lprog, *LprogN, *Lmakers, *LmakersN, *Lhome;
    LinkLabel* LhomeN;

public slots:
    void LhomeNClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
};

}  // namespace qv::ui
