#include "TextOffer.h"

#include <string>

namespace qv::ui {

QStringList TextOffer::formats() const {
    return {QStringLiteral("text/plain")};
}

bool TextOffer::hasFormat(const QString& type) const {
    return type == u"text/plain";
}

QString TextOffer::text() const {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text_.size()));
    text_.copy([&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    });
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QVariant TextOffer::retrieveData(const QString& type, QMetaType) const {
    if (type != u"text/plain") return {};
    return text();
}

}  // namespace qv::ui
