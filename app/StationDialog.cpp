/*
 * Builds a window-modal dialog that deletes itself on close, with a name field, an address field,
 * a hidden refusal line and OK and Cancel buttons. OK goes through the overridden accept(), which
 * passes the trimmed fields to the store callback and closes only when that returns an empty text;
 * otherwise the refusal is shown and the fields stay as typed for another try.
 */
#include "app/StationDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

TStationDialog::TStationDialog(QWidget* owner, const QString& caption, const QString& name,
                               const QString& address, TStore store)
    : QDialog(owner), FStore(std::move(store)) {
  setObjectName("StationDialog");
  setWindowTitle(caption);
  // The dialog frees itself once closed, so a caller must not use its pointer after accept or
  // reject.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);

  NameEdit = new QLineEdit(name, this);
  NameEdit->setObjectName("NameEdit");
  AddressEdit = new QLineEdit(address, this);
  AddressEdit->setObjectName("AddressEdit");
  AddressEdit->setPlaceholderText(QStringLiteral("http://... 或 https://..."));
  AddressEdit->setMinimumWidth(320);
  Refusal = new QLabel(this);
  Refusal->setObjectName("Refusal");
  Refusal->setWordWrap(true);
  Refusal->setStyleSheet(QStringLiteral("color: #b00020"));
  Refusal->hide();

  auto* buttons = new QDialogButtonBox(this);
  OkButton = buttons->addButton(QStringLiteral("確定"), QDialogButtonBox::AcceptRole);
  OkButton->setDefault(true);
  buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &TStationDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TStationDialog::reject);

  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("名稱:"), NameEdit);
  fields->addRow(QStringLiteral("網址:"), AddressEdit);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(Refusal);
  layout->addWidget(buttons);
  setTabOrder(NameEdit, AddressEdit);
  NameEdit->setFocus();
}

void TStationDialog::accept() {
  QString refusal;
  try {
    // Both fields are trimmed first, so "  Jazz " reaches the store as "Jazz"; an exception from
    // the store is caught here and its what() text is shown like a returned refusal.
    refusal = FStore(NameEdit->text().trimmed(), AddressEdit->text().trimmed());
  } catch (const std::exception& error) {
    refusal = QString::fromUtf8(error.what());
  }
  if (refusal.isEmpty()) {
    QDialog::accept();
    return;
  }
  // The dialog stays open; each new refusal replaces the text of the previous one.
  Refusal->setText(refusal);
  Refusal->show();
}
