// The station list drops down 12 rows tall, whatever the style draws it.
#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "UserInput.h"
#include "WindowTestSupport.h"

using StationListPopupTest = WindowTest;

// Thirty stations is more than the twelve rows, so the list cannot grow to fit them all and the
// count of whole rows shows the popup's own height limit.
TEST_F(StationListPopupTest, StationListOpensTwelveRowsTallInEveryStyle) {
  QStringList ini = {"[Radio]"};
  for (int i = 1; i <= 30; ++i) ini << QStringLiteral("Station %1=%1").arg(i);
  WriteIni(ini);
  // The style in force before the loop is put back at the end, so later tests run under the style
  // they started with.
  const QString styleBefore = QApplication::style()->name();
  for (const QString& style : QStyleFactory::keys()) {
    SCOPED_TRACE(style.toStdString());
    QApplication::setStyle(style);
    TForm1& form = CreateForm();
    user::Focus(form, form.ComboBox1);
    form.ComboBox1->showPopup();
    QCoreApplication::processEvents();

    const QAbstractItemView* list = form.ComboBox1->view();
    ASSERT_TRUE(list->isVisible());
    int whole = 0;
    for (int row = 0; row < form.ComboBox1->count(); ++row) {
      const QRect rect = list->visualRect(list->model()->index(row, 0));
      // Only rows lying wholly inside the viewport count, so a row cut off at the bottom edge does
      // not make thirteen.
      if (list->viewport()->rect().contains(rect)) ++whole;
    }
    EXPECT_EQ(whole, 12);
    form.ComboBox1->hidePopup();
    // The form is released before the next style is set, so each pass creates its combo box anew.
    Form.reset();
  }
  QApplication::setStyle(styleBefore);
}
