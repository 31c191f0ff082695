// The shell's own folder picker, shown from the asking task's thread in an apartment of its
// own: the fallback for when PowerShell gives no answer (Wine's is a stub; a locked-down
// Windows may block scripts).
#include <windows.h>
// after windows.h, which they need
#include <shobjidl.h>

#include "base/wide.h"
#include "locate/folder.h"

std::optional<std::string> shellFolderPicker(const std::string& title) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (FAILED(init) && init != RPC_E_CHANGED_MODE) return std::nullopt;
  std::optional<std::string> answer;
  IFileOpenDialog* d = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&d)))) {
    FILEOPENDIALOGOPTIONS o = 0;
    d->GetOptions(&o);
    d->SetOptions(o | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
    d->SetTitle(widen(title).c_str());
    HRESULT shown = d->Show(nullptr);
    IShellItem* item = nullptr;
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
      answer = "";
    } else if (SUCCEEDED(shown) && SUCCEEDED(d->GetResult(&item))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        answer = pickedPath(narrow(path));
        CoTaskMemFree(path);
      }
      item->Release();
    }
    d->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return answer;
}
