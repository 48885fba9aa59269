/*
 * Filters the caller's list in place, then derives the file names from what stayed.
 */
#include "lists/uPlayListCreate.h"

#include "lists/uStringList.h"
#include "platform/uFileSystem.h"

void TPlayListCreate::RemoveMissing(TStringList &List) {
  if (List.Count() == 0)
    return;
  TStringList kept;
  for (int i = 0; i < List.Count(); ++i)
    if (FileExists(List.Strings(i)))
      kept.Add(List.Strings(i));
  List = std::move(kept);
}

std::string TPlayListCreate::GetFileNames(TStringList &List) {
  if (List.Count() == 0)
    return {};
  // The caller's List shrinks too, so name i belongs to kept path i.
  RemoveMissing(List);
  TStringList names;
  for (int i = 0; i < List.Count(); ++i)
    names.Add(FileNamePart(List.Strings(i)));
  return names.Text();
}
