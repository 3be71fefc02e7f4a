// The version reply on any reply (UTF-8, as it is read): its split into fields and the
// version check's comparison. Fields end at the first U+0000; quoting every field and
// joining them with commas gives a text that splits back into the same fields; the released
// version is the first field; and the running version and the reply's first three fields
// compare as the rule for versions says, worked out here another way.
#include "FuzzSupport.h"
#include "app/VersionCheck.h"
#include "core/AppError.h"
#include "core/CommaText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

QString Quoted(QString field) { return u'"' + field.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"'; }

int CodeUnitOrder(const QString& a, const QString& b) {
  const auto less = [](QChar x, QChar y) { return x.unicode() < y.unicode(); };
  if (std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(), less)) return -1;
  if (std::lexicographical_compare(b.cbegin(), b.cend(), a.cbegin(), a.cend(), less)) return 1;
  return 0;
}

bool AllAsciiDigits(const QString& part) {
  return !part.isEmpty() &&
         std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Digit strings of any length by their value: padded with zeros in front to one width, the
// order of the digits is the order of the numbers.
int ValueOrder(const QString& a, const QString& b) {
  const qsizetype width = std::max(a.size(), b.size());
  return CodeUnitOrder(a.rightJustified(width, u'0'), b.rightJustified(width, u'0'));
}

// The rule: the parts between dots in turn; two parts of ASCII digits by value, any other
// pair code unit by code unit; a version with fewer parts has "0" for the missing ones.
int VersionOrder(const QString& a, const QString& b) {
  const QStringList x = a.split(u'.');
  const QStringList y = b.split(u'.');
  for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
    const QString p = x.value(i, QStringLiteral("0"));
    const QString q = y.value(i, QStringLiteral("0"));
    const int order = AllAsciiDigits(p) && AllAsciiDigits(q) ? ValueOrder(p, q) : CodeUnitOrder(p, q);
    if (order != 0) return order;
  }
  return 0;
}

TVersionOutcome ExpectedOutcome(const QString& current, const QString& released) {
  const int order = VersionOrder(current, released);
  return order > 0    ? TVersionOutcome::voNewerThanReleased
         : order == 0 ? TVersionOutcome::voUpToDate
                      : TVersionOutcome::voReleaseAvailable;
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

  try {
    const QString released = ReleasedVersion(reply);
    Require(!fields.isEmpty() && released == fields.front(), "the released version is the first field",
            reply);
  } catch (const EAppError&) {
    Require(fields.isEmpty(), "only a reply without fields has no released version", reply);
  }

  QStringList versions = fields.mid(0, 3);
  versions.prepend(QStringLiteral("6.00"));
  for (const QString& a : versions)
    for (const QString& b : versions)
      Require(CompareVersions(a, b) == ExpectedOutcome(a, b),
              "versions compare part by part, numbers by value", a + QStringLiteral(" / ") + b);
  return 0;
}
