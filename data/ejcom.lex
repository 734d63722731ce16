# Sample common dictionary (compiled into ejcom.dic).
# headword | part of speech | target words | options   (see docs/lexicon.md)
%defaults sec0=tw

# Articles, determiners, pronouns
a | det | 一つの ある
an | det | 一つの ある
the | det | その
this | det | この
this | np | これ
that | det | あの その
that | np | あれ それ
that | cjs | ということ | sec3=rule:that-cjs
these | det | これらの
these | np | これら
those | det | あれらの
those | np | あれら
some | det | いくつかの いくらかの
any | det | どんな いくらかの
every | det | すべての 毎
each | det | それぞれの
no | det | 何も無い
no | adv | いいえ
all | det | すべての
all | np | すべて
many | det | 多くの
much | det | 多くの
much | adv | とても | star
more | adv | もっと
most | adv | 最も
other | det | 他の
another | det | もう一つの
I | np | 私
me | np | 私
my | det | 私の
you | np | あなた
your | det | あなたの
he | np | 彼
him | np | 彼
his | det | 彼の
she | np | 彼女
her | np | 彼女
her | det | 彼女の
it | np | それ
its | det | その
we | np | 私たち
us | np | 私たち
our | det | 私たちの
they | np | 彼ら
them | np | 彼ら
their | det | 彼らの
something | np | 何か
nothing | np | 何も
everyone | np | 皆
someone | np | 誰か
what | w | 何
who | w | 誰
which | w | どれ
where | w | どこ
when | w | いつ
why | w | なぜ
how | w | どのように

# Auxiliaries and negation
be | vb | である いる ある | star
have | vh | 持つ 持っている | star
have | aux | 完了
do | vt | する 行う | star
do | aux | 強調
can | aux | できる
can | n | 缶 | sem=cn
could | aux | できた
will | aux | だろう
would | aux | だろう
shall | aux | だろう
should | aux | べきだ
may | aux | かもしれない
might | aux | かもしれない
must | aux | ねばならない
not | deny | ない

# Prepositions
in | pre | の中に で
on | pre | の上に に
at | pre | で に
to | pre | へ に
from | pre | から
of | pre | の
for | pre | のために
with | pre | と共に で
by | pre | によって のそばに
about | pre | について
into | pre | の中へ
over | pre | の上に を越えて
under | pre | の下に
after | pre | の後に
before | pre | の前に
between | pre | の間に
through | pre | を通って
during | pre | の間に
without | pre | なしで
near | pre | の近くに
across | pre | を横切って
along | pre | に沿って
around | pre | の周りに
behind | pre | の後ろに
until | pre | まで

# Conjunctions
and | cj | と そして
or | cj | または
but | cj | しかし
so | cj | だから
because | cjs | なぜなら ので
if | cjs | もし
while | cjs | の間
although | cjs | けれども
than | cj | より

# Nouns
man | n | 男 人 | sem=hm ; star
woman | n | 女性 | sem=hm ; star
child | n | 子供 | sem=hm ; star
boy | n | 少年 | sem=hm
girl | n | 少女 | sem=hm
people | n | 人々 | sem=hm; num=p
person | n | 人 | sem=hm ; star
friend | n | 友達 | sem=hm
family | n | 家族 | sem=hm
father | n | 父 | sem=hm
mother | n | 母 | sem=hm
teacher | n | 先生 教師 | sem=hm
student | n | 学生 | sem=hm
doctor | n | 医者 | sem=hm
dog | n | 犬 | sem=an
cat | n | 猫 | sem=an
bird | n | 鳥 | sem=an
fish | n | 魚 | sem=an; num=b ; star
horse | n | 馬 | sem=an
house | n | 家 | sem=pl
home | n | 家 家庭 | sem=pl
school | n | 学校 | sem=pl
city | n | 都市 市 | sem=pl
town | n | 町 | sem=pl
country | n | 国 | sem=pl
world | n | 世界 | sem=pl
room | n | 部屋 | sem=pl
office | n | 事務所 | sem=pl
station | n | 駅 | sem=pl
road | n | 道路 | sem=pl
street | n | 通り | sem=pl
river | n | 川 | sem=pl
mountain | n | 山 | sem=pl
sea | n | 海 | sem=pl
park | n | 公園 | sem=pl
garden | n | 庭 | sem=pl
library | n | 図書館 | sem=pl
hospital | n | 病院 | sem=pl
shop | n | 店 | sem=pl
store | n | 店 | sem=pl
table | n | テーブル 表 | sem=cn
chair | n | 椅子 | sem=cn
door | n | ドア 扉 | sem=cn
window | n | 窓 | sem=cn
book | n | 本 | sem=cn
book | vt | 予約する
letter | n | 手紙 文字 | sem=cn
paper | n | 紙 論文 | sem=cn
car | n | 車 自動車 | sem=cn
bus | n | バス | sem=cn
train | n | 列車 電車 | sem=cn
bicycle | n | 自転車 | sem=cn
computer | n | コンピュータ | sem=cn
phone | n | 電話 | sem=cn
money | n | お金 | sem=cn; num=s
water | n | 水 | sem=cn; num=s
food | n | 食べ物 | sem=cn; num=s
rice | n | 米 ご飯 | sem=cn; num=s
bread | n | パン | sem=cn; num=s
tea | n | お茶 | sem=cn; num=s
coffee | n | コーヒー | sem=cn; num=s
milk | n | 牛乳 | sem=cn; num=s
apple | n | りんご | sem=cn
tree | n | 木 | sem=cn
flower | n | 花 | sem=cn
time | n | 時間 時 | sem=tm
day | n | 日 | sem=tm
week | n | 週 | sem=tm
month | n | 月 | sem=tm
year | n | 年 | sem=tm
hour | n | 時間 | sem=tm
minute | n | 分 | sem=tm
morning | n | 朝 | sem=tm
afternoon | n | 午後 | sem=tm
evening | n | 夕方 | sem=tm
night | n | 夜 | sem=tm
today | n | 今日 | sem=tm
today | adv | 今日
tomorrow | n | 明日 | sem=tm
tomorrow | adv | 明日
yesterday | n | 昨日 | sem=tm
yesterday | adv | 昨日
spring | n | 春 泉 | sem=tm
summer | n | 夏 | sem=tm
winter | n | 冬 | sem=tm
weather | n | 天気 | sem=ev; num=s
rain | n | 雨 | sem=ev; num=s
snow | n | 雪 | sem=ev; num=s
sun | n | 太陽 | sem=cn
moon | n | 月 | sem=cn
name | n | 名前 | sem=ab
word | n | 単語 言葉 | sem=ab
language | n | 言語 | sem=ab
English | n | 英語 | sem=ab
English | adj | 英語の イギリスの
Japanese | n | 日本語 日本人 | sem=ab
Japanese | adj | 日本の 日本語の
Japan | nam | 日本 | sem=pl
London | nam | ロンドン | sem=pl
Tokyo | nam | 東京 | sem=pl
question | n | 質問 問題 | sem=ab
answer | n | 答え | sem=ab
problem | n | 問題 | sem=ab
idea | n | 考え | sem=ab
way | n | 道 方法 | sem=ab
thing | n | 物 事 | sem=ab
work | n | 仕事 | sem=ab; num=s
job | n | 仕事 | sem=ab
life | n | 生活 人生 | sem=ab
story | n | 物語 | sem=ab
news | n | ニュース | sem=ab; num=s
music | n | 音楽 | sem=ab; num=s
game | n | 試合 ゲーム | sem=ev
party | n | パーティー 政党 | sem=ev
meeting | n | 会議 | sem=ev
trip | n | 旅行 | sem=ev
history | n | 歴史 | sem=ab; num=s
science | n | 科学 | sem=ab; num=s
art | n | 芸術 | sem=ab; num=s
number | n | 数 番号 | sem=ab
part | n | 部分 | sem=ab
end | n | 終わり | sem=ab
side | n | 側 | sem=ab
hand | n | 手 | sem=cn
head | n | 頭 | sem=cn
eye | n | 目 | sem=cn
face | n | 顔 | sem=cn
heart | n | 心臓 心 | sem=cn
body | n | 体 | sem=cn
health | n | 健康 | sem=ab; num=s
love | n | 愛 | sem=ab; num=s
company | n | 会社 | sem=hm
government | n | 政府 | sem=hm
market | n | 市場 | sem=pl
price | n | 価格 値段 | sem=ab
system | n | 体系 システム | sem=ab
information | n | 情報 | sem=ab; num=s
program | n | 計画 プログラム | sem=ab
data | n | データ | sem=ab; num=s

# Verbs
go | vi | 行く | star
come | vi | 来る | star
run | vi | 走る | star
run | vt | 経営する 運転する | star
walk | n | 散歩 | sem=ev
walk | vi | 歩く
see | vt | 見る 会う | star
look | vi | 見る
watch | vt | 見る 見守る
watch | n | 腕時計 | sem=cn
hear | vt | 聞く | star
listen | vi | 聴く
speak | vt | 話す | star
speak | vi | 話す | star
talk | vi | 話す
say | vt | 言う | star
tell | vt | 話す 伝える | star
ask | vt | 尋ねる 頼む
answer | vt | 答える
read | vt | 読む | star
write | vt | 書く | star
learn | vt | 学ぶ | star
study | vt | 勉強する
teach | vt | 教える | star
know | vt | 知っている 知る | star
think | vt | 思う 考える | star
believe | vt | 信じる
understand | vt | 理解する | star
remember | vt | 覚えている 思い出す
forget | vt | 忘れる | star
want | vt | 欲しい 望む
like | vt | 好む
love | vt | 愛する
need | vt | 必要とする
make | vt | 作る | star
take | vt | 取る 連れて行く | star
give | vt | 与える | star
get | vt | 得る 手に入れる | star
put | vt | 置く | star
bring | vt | 持って来る | star
buy | vt | 買う | star
sell | vt | 売る | star
pay | vt | 払う | star
send | vt | 送る | star
open | adj | 開いた
open | vt | 開ける
close | vt | 閉める
start | vt | 始める
begin | vt | 始める | star
finish | vt | 終える
stop | vt | 止める
stop | vi | 止まる
stop | n | 停留所 | sem=pl
help | vt | 助ける 手伝う
use | vt | 使う
find | vt | 見つける | star
keep | vt | 保つ | star
leave | vt | 去る 残す | star
live | vi | 住む 生きる
work | vi | 働く
play | vt | 遊ぶ 演奏する
play | vi | 遊ぶ
eat | vt | 食べる | star
drink | vt | 飲む | star
sleep | vi | 眠る | star
sit | vi | 座る | star
stand | vi | 立つ | star
wait | vi | 待つ
meet | vt | 会う | star
call | vt | 呼ぶ 電話する
try | vt | 試す
change | vt | 変える
move | vi | 動く
turn | vi | 曲がる 回る
become | vc | になる | star
seem | vc | のように見える
feel | vc | 感じる | star
show | vt | 見せる
visit | vt | 訪れる
travel | vi | 旅行する
arrive | vi | 到着する
build | vt | 建てる | star
grow | vi | 成長する | star
rain | vi | 雨が降る

# Adjectives
good | adj | 良い | star
bad | adj | 悪い | star
big | adj | 大きい
large | adj | 大きい
small | adj | 小さい
little | adj | 小さい | star
long | adj | 長い
short | adj | 短い
high | adj | 高い
low | adj | 低い
new | adj | 新しい
old | adj | 古い 年を取った
young | adj | 若い
hot | adj | 暑い 熱い
cold | adj | 寒い 冷たい
warm | adj | 暖かい
cool | adj | 涼しい
easy | adj | 易しい 簡単な
difficult | adj | 難しい
hard | adj | 難しい 固い
important | adj | 重要な
beautiful | adj | 美しい
happy | adj | 幸せな
sad | adj | 悲しい
fast | adj | 速い
slow | adj | 遅い
early | adj | 早い
late | adj | 遅い
same | adj | 同じ
different | adj | 違う 異なる
free | adj | 自由な 無料の
busy | adj | 忙しい
kind | adj | 親切な
right | adj | 正しい 右の
wrong | adj | 間違った
white | adj | 白い
black | adj | 黒い
red | adj | 赤い
blue | adj | 青い
green | adj | 緑の
first | adj | 最初の
last | adj | 最後の
next | adj | 次の
great | adj | 偉大な 素晴らしい
light | adj | 軽い 明るい
light | n | 光 明かり | sem=cn
full | adj | いっぱいの

# Adverbs
very | adv | とても
also | adv | もまた
too | adv | もまた あまりにも
only | adv | だけ
just | adv | ちょうど
now | adv | 今
then | adv | その時 それから
here | adv | ここに
there | adv | そこに
always | adv | いつも
often | adv | しばしば
sometimes | adv | 時々
never | adv | 決して無い
again | adv | 再び
already | adv | すでに
still | adv | まだ
soon | adv | すぐに
well | adv | よく 上手に | star
quickly | adv | 速く
slowly | adv | ゆっくり
together | adv | 一緒に
away | adv | 離れて
back | adv | 戻って
up | adv | 上へ
down | adv | 下へ
out | adv | 外へ
yes | int | はい
hello | int | こんにちは
thank | vt | 感謝する
please | adv | どうぞ

# Phrases
a lot of | det | たくさんの
as well as | cj | と同様に
at first | advp | 最初は
at last | advp | ついに
at once | advp | すぐに
because of | pre | のために
by the way | advp | ところで
each other | np | お互い
for example | advp | 例えば
in front of | pre | の前に
in order to | pre | するために
instead of | pre | の代わりに
look at | vpt | を見る | infhd=1
look for | vpt | を探す | infhd=1
look up | vpt | を調べる | infhd=1
look forward to | vpt | を楽しみに待つ | infhd=1
take care of | vpt | の世話をする | infhd=1
get up | vpi | 起きる | infhd=1
give up | vpt | をあきらめる | infhd=1
go back | vpi | 戻る | infhd=1
come back | vpi | 帰って来る | infhd=1
pick up | vpt | を拾う | infhd=1
turn on | vpt | をつける | infhd=1
turn off | vpt | を消す | infhd=1
find out | vpt | を見つけ出す | infhd=1
of course | advp | もちろん
so that | cjsp | するように
such as | pre | のような
thank you | int | ありがとう
New York | nam | ニューヨーク | sem=pl
high school | n | 高校 | sem=pl
post office | n | 郵便局 | sem=pl
ice cream | n | アイスクリーム | sem=cn; num=s
apple pie | n | アップルパイ | sem=cn
pie | n | パイ | sem=cn

# Punctuation
. | pnc |
? | pnc |
! | pnc |
, | cmm |

# Titles (mr), reference abbreviations and units (nu)
Mr. | mr | 氏 さん
Mrs. | mr | 夫人 さん
Ms. | mr | さん
Dr. | mr | 博士 先生
Prof. | mr | 教授
St. | mr | 聖
e.g. | adv | 例えば
i.e. | adv | すなわち
etc. | n | など
a.m. | adv | 午前
p.m. | adv | 午後
U.S. | nam | 米国 アメリカ合衆国
Inc. | n | 株式会社
Ltd. | n | 有限会社
Co. | n | 会社
No. | n | 番号 第
Fig. | n | 図
Vol. | n | 巻
vs. | pre | 対
kg | nu | キログラム
cm | nu | センチメートル
percent | nu | パーセント
dollar | nu | ドル
yen | nu | 円
