// The version reply's split into fields, on any reply (UTF-8, as it is read). Fields end at
// the first U+0000; quoting every field and joining them with commas gives a text that splits
// back into the same fields; and the ordinal comparison the version check relies on orders
// texts code unit by code unit, the shorter first when one begins the other.
#include "FuzzSupport.h"
#include "core/CommaText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

QString Quoted(QString field) { return u'"' + field.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"'; }

int Sign(int value) { return (value > 0) - (value < 0); }

int CodeUnitOrder(const QString& a, const QString& b) {
  const auto less = [](QChar x, QChar y) { return x.unicode() < y.unicode(); };
  if (std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(), less)) return -1;
  if (std::lexicographical_compare(b.cbegin(), b.cend(), a.cbegin(), a.cend(), less)) return 1;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString reply = QString::fromUtf8(InputBytes(data, size));
  const QStringList fields = SplitCommaText(reply);
  QStringList quoted;
  for (const QString& field : fields) {
    Require(!field.contains(QChar(0)), "the text ends at its first U+0000", field);
    quoted.append(Quoted(field));
  }
  Require(SplitCommaText(quoted.join(u',')) == fields, "quoted fields split back as they were",
          quoted.join(u','));

  const QString current = QStringLiteral("6.00");
  const QString released = fields.value(0);
  Require(Sign(QString::compare(current, released, Qt::CaseSensitive)) == CodeUnitOrder(current, released),
          "the version comparison is ordinal", released);
  return 0;
}
