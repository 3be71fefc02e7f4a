// The small window that adds or edits a station: a name, an address, and a line that says why
// they were refused. The name has the focus, Tab moves to the address and Enter stores. It is
// opened without waiting (open()), so the window behind it keeps running.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class TStationDialog : public QDialog {
  Q_OBJECT

 public:
  // `store` gets the name and address as typed (trimmed) and returns why they cannot be kept,
  // or "" once they are; an exception's text is shown as a refusal too. The dialog closes
  // only on "".
  using TStore = std::function<QString(const QString& name, const QString& address)>;

  TStationDialog(QWidget* owner, const QString& caption, const QString& name, const QString& address,
                 TStore store);

  QLineEdit* NameEdit = nullptr;
  QLineEdit* AddressEdit = nullptr;
  QLabel* Refusal = nullptr;
  QPushButton* OkButton = nullptr;

 public slots:
  void accept() override;

 private:
  TStore FStore;
};
