# Sample technical dictionary (compiled into plindor.etd): computing terms.
# Target words carry their technical field after a TAB (tfld=...).
%defaults sec0=tw
run | vt | /vS.実行\ttfld=comp | star
program | n | プログラム\ttfld=comp | sem=ab
data | n | データ\ttfld=comp | sem=ab; num=s
file | n | ファイル\ttfld=comp | sem=ab
memory | n | メモリ\ttfld=comp 記憶装置\ttfld=comp | sem=cn; num=s
disk | n | ディスク\ttfld=comp | sem=cn
network | n | ネットワーク\ttfld=comp | sem=ab
server | n | サーバ\ttfld=comp | sem=cn
client | n | クライアント\ttfld=comp | sem=cn
window | n | ウィンドウ\ttfld=comp | sem=ab
mouse | n | マウス\ttfld=comp | sem=cn ; star
key | n | キー\ttfld=comp | sem=cn
keyboard | n | キーボード\ttfld=comp | sem=cn
screen | n | 画面\ttfld=comp | sem=cn
bug | n | バグ\ttfld=comp | sem=ab
code | n | コード\ttfld=comp | sem=ab; num=s
compile | vt | /vS.コンパイル\ttfld=comp
install | vt | /vS.インストール\ttfld=comp
delete | vt | /vS.削除\ttfld=comp
save | vt | /vS.保存\ttfld=comp
load | vt | /vmn読み込\ttfld=comp
click | vt | /vS.クリック\ttfld=comp
user | n | ユーザ\ttfld=comp | sem=hm
system | n | システム\ttfld=comp | sem=ab
operating system | n | オペレーティングシステム\ttfld=comp | sem=ab
hard disk | n | ハードディスク\ttfld=comp | sem=cn
source code | n | ソースコード\ttfld=comp | sem=ab; num=s
log in | vpi | /vS.ログイン\ttfld=comp | infhd=1
