// Text the list view hands to other programs (the clipboard, the primary
// selection, a drag): a snapshot of the document's stretch, whose text is
// made only when a program asks for it, and again at each asking, so the
// offer costs the stretch's pieces while it waits, not its bytes.
#pragma once

#include <QMimeData>

#include "quorvant/document.h"

namespace qv::ui {

class TextOffer : public QMimeData {
public:
    explicit TextOffer(qv::TextSnapshot text) : text_(std::move(text)) {}

    QStringList formats() const override;
    bool hasFormat(const QString& type) const override;
    // The bytes as copied (breaks as CR LF).
    uint64_t size() const { return text_.size(); }
    // The text as a program receives it, and its UTF-8.
    QString text() const;
    QByteArray utf8() const;

protected:
    QVariant retrieveData(const QString& type, QMetaType) const override;

private:
    qv::TextSnapshot text_;
};

}  // namespace qv::ui
