#include "TextOffer.h"

#include <QUtf8StringView>
#include <string>

#include "quorvant/errors.h"

namespace qv::ui {

QStringList TextOffer::formats() const {
    return {QStringLiteral("text/plain")};
}

bool TextOffer::hasFormat(const QString& type) const {
    return type == u"text/plain";
}

QByteArray TextOffer::utf8() const {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(text_.size()));
    try {
        text_.copy([&bytes](std::string_view piece) {
            bytes.append(piece.data(), static_cast<qsizetype>(piece.size()));
            return true;
        });
    } catch (const qv::InOutError&) {
        // A pattern's file of values changed since the list was made: no
        // text rather than one that is not the list.
        return {};
    }
    // Bytes that are no UTF-8 go as U+FFFD, as the view shows them.
    if (!QUtf8StringView(bytes).isValidUtf8()) bytes = QString::fromUtf8(bytes).toUtf8();
    return bytes;
}

QString TextOffer::text() const {
    return QString::fromUtf8(utf8());
}

QVariant TextOffer::retrieveData(const QString& type, QMetaType) const {
    if (type != u"text/plain") return {};
    // As UTF-8, which Qt hands on as it is: the text is held once while a
    // program takes it.
    return utf8();
}

}  // namespace qv::ui
