#include "res/StringTable.h"

#include <iterator>

namespace res {
namespace {

// The executable's string table (language Chinese, PRC), indexed by id. The texts are the
// product's own and must stay byte for byte as they are: scripts match the console output.
constexpr const char* kStrings[] = {
    /*  0 */ "1.03 - 1.04 更新中请勿强制关闭或进行游戏",
    /*  1 */ "《Lumenfall》补丁安装包",
    /*  2 */ "浏览",
    /*  3 */ "安装",
    /*  4 */ "退出",
    /*  5 */ "SOFTWARE\\KORVANTE\\VESPR\\CH",
    /*  6 */ "找不到游戏或游戏数据已损坏",
    /*  7 */ "安装成功",
    /*  8 */ "安装失败",
    /*  9 */ "正在安装，现在退出将导致游戏无法正常运行，是否退出？",
    /* 10 */ "选择目录",
    /* 11 */ "升级包错误",
    /* 12 */ "内存空间不足",
    /* 13 */ "用户取消安装",
    /* 14 */ "客户端文件异常",
    /* 15 */ "磁盘空间不足",
    /* 16 */ "磁盘写入失败",
    /* 17 */ "安装路径不对或客户端已损坏",
    /* 18 */ "版本不符",
    /* 19 */ "当前版本高于升级包版本，不需要升级",
};

}  // namespace

bool LoadString(int id, std::string* text) {
  if (id < 0 || id >= static_cast<int>(std::size(kStrings))) return false;
  *text = kStrings[id];
  return true;
}

std::string String(int id) {
  std::string text;
  LoadString(id, &text);
  return text;
}

}  // namespace res
