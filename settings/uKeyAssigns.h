#pragma once
// The key assignment dialog: one edit per movable command, and the
// assignments in force (FKeyList), through which every pressed key is
// translated into the command letter the dispatcher runs.

#include "settings/uKeyList.h"

#include <QDialog>
#include <array>
#include <cstdint>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TfmKeyAssigns : public QDialog {
  Q_OBJECT
public:
  // Hidden when created; the owner shows it modally with exec().
  explicit TfmKeyAssigns(QWidget *owner);

  // Loads keys text (CP932) into FKeyList and the edits; a text of fewer than
  // ten entries is replaced by the default.
  void SetKeys(const std::string &text);
  // Builds keys text from the edits, stores it into FKeyList and returns it.
  std::string GetKeys();
  // The command letter for a pressed key byte.
  uint8_t TranslateKey(uint8_t key) const;
  void SetKey(uint8_t key) { FKey = key; }
  uint8_t Key() const { return TranslateKey(FKey); }
  // Puts the default keys in force at once, even if the dialog is cancelled.
  void ButtonDefaultClick();
  const TKeyList &KeyList() const { return FKeyList; }

protected:
  void showEvent(QShowEvent *event) override;

private:
  // One movable command: its letter and its edit, in the order of the keys text.
  struct TKeyRow {
    char Letter;
    QLineEdit *Edit;
  };

  void CreateComponents();
  QLineEdit *AddRow(char letter, const char *caption, int column, int row);
  void CenterOnScreen();

  QPushButton *ButtonOK = nullptr;
  QPushButton *ButtonCancel = nullptr;
  QFrame *Bevel1 = nullptr;
  QPushButton *ButtonDefault = nullptr;
  std::array<TKeyRow, 10> FRows{};

  TKeyList FKeyList;
  uint8_t FKey = 0;
};

// The keys text that puts every command on its own letter.
inline constexpr const char *DefaultKeysText = "E=E,R=R,A=A,S=S,D=D,F=F,Z=Z,X=X,C=C,V=V";
