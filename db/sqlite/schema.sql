-- Application database for SQLite (demos and tests): the tables the utility reads and
-- writes, and a sample import procedure. The per-clock tables live in the AFD database,
-- a second file attached under the name of the setting databaseAFD (see clock-tables.sql).

create table tbrep (
    idempresa integer not null,
    idunidade integer not null,
    idrep varchar(17) not null,
    descricao varchar(100),
    ip varchar(20),
    portaip integer,
    modeloequipamento varchar(20),
    ativo char(1) not null default 'S',
    comunicalocal char(1) not null default 'N',
    ultimostatus varchar(100),
    dhultimostatus datetime
);

create table tbcolaborador (
    idempresa integer not null,
    idunidade integer not null,
    idcolaborador integer not null,
    cpf varchar(14),
    pis varchar(14),
    nome varchar(100),
    primary key (idempresa, idcolaborador)
);

create table tbcolaboradorbiometria (
    idempresa integer not null,
    pis varchar(14) not null,
    codigobiometria varchar(20),
    usadigital char(1),
    idcracha varchar(20),
    senharep varchar(10)
);

create table tbcontrole (
    idempresa integer not null,
    idunidade integer not null,
    idcolaborador integer not null
);

create table tbcolabrep (
    idempresa integer not null,
    idrep varchar(17) not null,
    pis varchar(14) not null,
    autorizado char(1),
    datahora datetime,
    primary key (idempresa, idrep, pis)
);

-- The punches of the time-and-attendance application, filed by the import procedure.
create table tbmarcacao (
    idempresa integer not null,
    idunidade integer not null,
    idrep varchar(17) not null,
    nsr varchar(9) not null,
    tiporeg varchar(1),
    datahora varchar(24),
    identificador varchar(12),
    linha varchar(500) not null,
    importadoem datetime not null default (datetime('now', 'localtime')),
    primary key (idrep, nsr)
);

-- The import procedure: the utility inserts one row per collected line into this view, and
-- the trigger files the punch. A line imported twice is filed once. Punches are record type 3,
-- told apart by their length: 34 characters, Portaria 1510 (ddmmaaaa hhmm, PIS from 23); 50,
-- Portaria 671 (aaaa-mm-ddThh:mm:00-0300, CPF from 35, CRC-16). Every other line is ignored.
create view spImportaAfd as
    select cast(null as varchar(500)) as linha, cast(null as varchar(17)) as rep,
           cast(null as integer) as idempresa, cast(null as integer) as idunidade
    where 0;

create trigger spImportaAfd_importa instead of insert on spImportaAfd
begin
    insert or ignore into tbmarcacao (idempresa, idunidade, idrep, nsr, tiporeg, datahora, identificador, linha)
    select new.idempresa, new.idunidade, new.rep, substr(new.linha, 1, 9), substr(new.linha, 10, 1),
           case length(new.linha)
               when 34 then substr(new.linha, 15, 4) || '-' || substr(new.linha, 13, 2) || '-' ||
                            substr(new.linha, 11, 2) || ' ' || substr(new.linha, 19, 2) || ':' ||
                            substr(new.linha, 21, 2)
               when 50 then substr(new.linha, 11, 10) || ' ' || substr(new.linha, 22, 5)
           end,
           case length(new.linha)
               when 34 then substr(new.linha, 23, 12)
               when 50 then substr(new.linha, 35, 12)
           end,
           new.linha
    where substr(new.linha, 10, 1) = '3' and length(new.linha) in (34, 50);
end;
