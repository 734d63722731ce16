# Sample technical dictionary: computing and medical terms carrying the
# technical fields they belong to.
%defaults sec0=tw
virus | n | ウイルス\ttfld=med コンピュータウイルス\ttfld=comp
server | n | サーバー\ttfld=comp 給仕
compiler | n | コンパイラ\ttfld=comp
kernel | n | カーネル\ttfld=comp 核\ttfld=bio 穀粒
diagnosis | n | 診断\ttfld=med
vaccine | n | ワクチン\ttfld=med+comp
